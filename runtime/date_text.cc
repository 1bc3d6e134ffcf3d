#include "runtime/date_text.h"

#include <string>

namespace kolp {

namespace {

// Appends the last `width` decimal digits of a number, with leading zeros, so the date text
// keeps its fixed ten columns in the page header.
void appendDigits(std::string& out, int value, int width) {
  std::string digits(width, '0');
  unsigned rest = value < 0 ? 0U : static_cast<unsigned>(value);
  for (int i = width - 1; i >= 0; --i) {
    digits[i] = static_cast<char>('0' + rest % 10);
    rest /= 10;
  }
  out += digits;
}

}  // namespace

Text dateText(ClockSource& clock) {
  CalendarDate date = clock.today();
  std::string text;
  appendDigits(text, date.month, 2);
  text += '-';
  appendDigits(text, date.day, 2);
  text += '-';
  appendDigits(text, date.year, 4);
  return Text(text);
}

}  // namespace kolp
