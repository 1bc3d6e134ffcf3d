#include "runtime/console/console.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

#include "runtime/console/line_editor.h"
#include "runtime/end/program_end.h"
#include "base/run_error.h"

namespace kolp {

namespace {

constexpr int illegalFunctionCall = 5;
constexpr std::size_t countFieldWidth = 3;
// The widest number a count field is given: room for every digit of the largest float and
// its sign.
constexpr std::size_t maxCountField = 64;
constexpr std::uint8_t blank = ' ';

}  // namespace

Console::Console(TextDisplay& display, Keyboard& keyboard)
    : display_(display), keyboard_(keyboard), mode_(display.startMode()) {}

void Console::prepare() {
  mode_ = display_.startMode();
  takeColours(7, 0);
  frame_ = Frame{};
  fillRows(1, screenRows);
  keyLabelsShown_ = false;
  insertMode_ = false;
  breakPending_ = false;
  flush();
}

void Console::takeColours(int foreground, int background) {
  foreground_ = foreground;
  background_ = background;
  // The colours are never negative (setColors refuses that), so their low bits are taken.
  int attribute = (foreground & 0x0f) | ((background & 0x07) << 4);
  if (foreground >= 16) attribute |= 0x80;
  attribute_ = static_cast<std::uint8_t>(attribute);
}

void Console::selectTextMode() {
  if (mode_ == DisplayMode::text80Mono) return;
  setMode(DisplayMode::text80Mono);
}

void Console::setMode(DisplayMode mode) {
  // Setting a display mode anew resets the colours to white on black and clears the screen.
  display_.setMode(mode);
  mode_ = mode;
  takeColours(7, 0);
  frame_.border = 0;
  clearScreen();
}

void Console::hideKeyLabels() {
  if (keyLabelsShown_) fillRows(screenRows, screenRows);
  keyLabelsShown_ = false;
}

void Console::showKeyLabels() { keyLabelsShown_ = true; }

void Console::setColors(int foreground, int background, int border) {
  if (foreground < 0 || foreground > 31 || background < 0 || background > 15 || border < 0 ||
      border > 15) {
    raiseError(illegalFunctionCall);
  }
  takeColours(foreground, background);
  frame_.border = border;
}

void Console::clearScreen() {
  fillRows(1, screenRows);
  frame_.cursorRow = 1;
  frame_.cursorColumn = 1;
}

void Console::moveCursor(int row, int column) {
  int lastRow = keyLabelsShown_ ? scrollRows : screenRows;
  if (row < 1 || row > lastRow || column < 1 || column > screenColumns) {
    raiseError(illegalFunctionCall);
  }
  frame_.cursorRow = row;
  frame_.cursorColumn = column;
}

void Console::printText(const Text& text) {
  // A text that does not fit in the rest of the row starts on a new one, unless the row is
  // still empty of this output anyway (the cursor in column 1).
  int columnsLeft = screenColumns - frame_.cursorColumn + 1;
  if (text.length() > columnsLeft && frame_.cursorColumn != 1) lineEnd();
  writeCharacters(text.bytes());
}

void Console::printLine(const Text& text) {
  printText(text);
  lineEnd();
}

void Console::tabTo(int column) {
  int target = column <= 0 ? 1 : (column - 1) % screenColumns + 1;
  if (frame_.cursorColumn > target) lineEnd();
  while (frame_.cursorColumn < target) writeCharacter(blank);
}

void Console::printCountField(int number) {
  char digits[16];
  auto result = std::to_chars(digits, digits + sizeof digits, number);
  writeCountField(std::string_view(digits, static_cast<std::size_t>(result.ptr - digits)));
}

void Console::printCountField(float number) {
  // The program passes only whole numbers. Anything else is shown as the nearest whole
  // number (halves away from zero), with every digit it has, so that a count of eight or
  // more digits still reads right after its "%". A value that is no number at all cannot
  // be a count and is shown as "%" and "NAN" or "INF".
  if (std::isnan(number)) {
    writeCountField("%NAN");
    return;
  }
  if (std::isinf(number)) {
    writeCountField(number < 0 ? "%-INF" : "%INF");
    return;
  }
  double whole = std::round(static_cast<double>(number));
  if (whole == 0) whole = 0;  // no "-0" for small negative fractions
  char digits[maxCountField];
  auto result = std::to_chars(digits, digits + sizeof digits, whole, std::chars_format::fixed, 0);
  writeCountField(std::string_view(digits, static_cast<std::size_t>(result.ptr - digits)));
}

void Console::writeCountField(std::string_view number) {
  // The count field is three columns wide; a wider number is written whole after a "%".
  char field[maxCountField + 1];
  assert(number.size() <= maxCountField);
  std::size_t length = 0;
  if (number.size() > countFieldWidth) {
    if (number.front() != '%') field[length++] = '%';
  } else {
    while (length + number.size() < countFieldWidth) field[length++] = ' ';
  }
  length += number.copy(field + length, number.size());
  writeCharacters(std::string_view(field, length));
}

Text Console::promptedInput(const Text& prompt) {
  // The prompt is written as it stands, without the print rule's line-end check.
  writeCharacters(prompt.bytes());
  LineEditor editor(*this);
  return editor.run();
}

Text Console::pollKey() {
  flush();
  noticeBreak();
  std::optional<PcKey> key;
  if (!breakPending_ && !keyboard_.endRequested()) key = keyboard_.pollKey();
  noticeBreak();
  if (keyboard_.endRequested()) takeBreakEnd();
  // A key already taken comes first; a break that arrived with it waits for the next read.
  if (key) return Text(key->bytes);
  if (breakPending_) {
    breakPending_ = false;
    return charOf(3);
  }
  return Text();
}

void Console::lineEnd() {
  frame_.cursorColumn = 1;
  rowAdvance();
}

void Console::restoreStartMode() {
  DisplayMode start = display_.startMode();
  if (mode_ != start) setMode(start);
}

void Console::stopTone() { display_.stopTone(); }

void Console::flush() { display_.show(frame_); }

void Console::refreshWhenDue() {
  if (display_.refreshDue()) flush();
}

void Console::endWhenAsked() {
  noticeBreak();
  if (keyboard_.endRequested()) takeBreakEnd();
}

void Console::noticeBreak() {
  // A Ctrl-Break only marks itself pending (and silences a tone); the next keyboard read
  // takes it as the key of code 3.
  if (keyboard_.takeBreak()) {
    breakPending_ = true;
    display_.stopTone();
  }
}

void Console::takeBreakEnd() {
  frame_.cursorVisible = false;
  insertMode_ = false;
  lineEnd();
  writeCharacters("*Break*");
  throw ProgramEnd{EndKind::breakEnd};
}

void Console::writeCharacters(std::string_view text) {
  for (char c : text) writeCharacter(static_cast<std::uint8_t>(c));
}

void Console::writeCharacter(std::uint8_t code) {
  switch (code) {
    case '\r':
    case '\n':
      frame_.cursorColumn = 1;
      rowAdvance();
      return;
    case '\t':
      // At least one blank, up to the next of columns 9, 17, 25, ... (or column 1 of the next
      // row when the blanks run past column 80).
      do {
        putCell(blank);
      } while ((frame_.cursorColumn - 1) % 8 != 0);
      return;
    case 7:
      display_.sound(Tone::bell);
      return;
    case 12:
      clearScreen();
      return;
    case 28:
      cursorRight();
      return;
    case 29:
      cursorLeft();
      return;
    default:
      // Every other code, the controls included, is put on the screen as its PC glyph.
      putCell(code);
      return;
  }
}

void Console::putCell(std::uint8_t code) {
  frame_.at(frame_.cursorRow, frame_.cursorColumn) = Cell{code, cellAttribute()};
  cursorRight();
}

void Console::cursorRight() {
  if (frame_.cursorColumn < screenColumns) {
    ++frame_.cursorColumn;
    return;
  }
  frame_.cursorColumn = 1;
  rowAdvance();
}

void Console::cursorLeft() {
  if (frame_.cursorColumn > 1) {
    --frame_.cursorColumn;
  } else if (frame_.cursorRow > 1) {
    --frame_.cursorRow;
    frame_.cursorColumn = screenColumns;
  }
}

void Console::rowAdvance() {
  if (frame_.cursorRow < scrollRows) {
    ++frame_.cursorRow;
    return;
  }
  // From row 24, and from row 25, rows 1 to 24 move up one; row 25 never scrolls.
  for (int row = 1; row < scrollRows; ++row) {
    for (int column = 1; column <= screenColumns; ++column) {
      frame_.at(row, column) = frame_.at(row + 1, column);
    }
  }
  fillRows(scrollRows, scrollRows);
  frame_.cursorRow = scrollRows;
}

void Console::fillRows(int firstRow, int lastRow) {
  Cell empty{blank, cellAttribute()};
  for (int row = firstRow; row <= lastRow; ++row) {
    for (int column = 1; column <= screenColumns; ++column) frame_.at(row, column) = empty;
  }
}

}  // namespace kolp
