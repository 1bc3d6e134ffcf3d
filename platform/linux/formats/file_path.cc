/*
 * Tells a DOS or Windows path from other text by its first two or three characters after leading
 * spaces; nothing behind them is checked.
 */
#include "platform/linux/formats/file_path.h"

namespace kolp {

bool isFilePath(std::string_view text) {
  const std::size_t start = text.find_first_not_of(' ');
  if (start == std::string_view::npos) return false;
  text.remove_prefix(start);
  if (text.starts_with("\\\\")) return true;
  const bool driveLetter = text.size() >= 3 && ((text[0] >= 'A' && text[0] <= 'Z') || (text[0] >= 'a' && text[0] <= 'z'));
  return driveLetter && text[1] == ':' && (text[2] == '\\' || text[2] == '/');
}

}  // namespace kolp
