/*
 * Flattens one row of a frame into a plain string, for tests to compare as text.
 */
#include "testing/recorded_display.h"

namespace kolp {

std::string rowText(const Frame& frame, int row) {
  std::string text;
  text.reserve(screenColumns);
  for (int column = 1; column <= screenColumns; ++column) {
    text.push_back(static_cast<char>(frame.at(row, column).code));
  }
  return text;
}

}  // namespace kolp
