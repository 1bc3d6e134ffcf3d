#include "runtime/console.h"

#include <charconv>
#include <cmath>
#include <string>
#include <string_view>

#include "runtime/line_editor.h"
#include "runtime/program_end.h"
#include "runtime/run_error.h"

namespace kolp {

namespace {

constexpr int illegalFunctionCall = 5;
constexpr int countFieldWidth = 3;
constexpr std::uint8_t blank = ' ';

}  // namespace

Console::Console(TextDisplay& display, Keyboard& keyboard)
    : display_(display), keyboard_(keyboard), mode_(display.startMode()) {}

void Console::prepare() {
  mode_ = display_.startMode();
  foreground_ = 7;
  background_ = 0;
  frame_ = Frame{};
  fillRows(1, screenRows);
  keyLabelsShown_ = false;
  insertMode_ = false;
  breakPending_ = false;
  flush();
}

std::uint8_t Console::cellAttribute() const {
  int attribute = (foreground_ % 16) | ((background_ % 8) << 4);
  if (foreground_ >= 16) attribute |= 0x80;
  return static_cast<std::uint8_t>(attribute);
}

void Console::selectTextMode() {
  if (mode_ == DisplayMode::text80Mono) return;
  setMode(DisplayMode::text80Mono);
}

void Console::setMode(DisplayMode mode) {
  // Setting a display mode anew resets the colours to white on black and clears the screen.
  display_.setMode(mode);
  mode_ = mode;
  foreground_ = 7;
  background_ = 0;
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
  foreground_ = foreground;
  background_ = background;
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
  writeCharacters(text);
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
  // The counts of a pass fit an int, whose digits are the same and far cheaper to make.
  if (std::fabs(whole) < 1e9) {
    printCountField(static_cast<int>(whole));
    return;
  }
  char digits[64];
  auto result = std::to_chars(digits, digits + sizeof digits, whole, std::chars_format::fixed, 0);
  writeCountField(std::string_view(digits, static_cast<std::size_t>(result.ptr - digits)));
}

void Console::writeCountField(std::string_view number) {
  // The count field is three columns wide; a wider number is written whole after a "%".
  if (number.size() > countFieldWidth) {
    if (number.front() != '%') writeCharacter('%');
  } else {
    for (std::size_t i = number.size(); i < countFieldWidth; ++i) writeCharacter(blank);
  }
  for (char c : number) writeCharacter(static_cast<std::uint8_t>(c));
}

Text Console::promptedInput(const Text& prompt) {
  // The prompt is written as it stands, without the print rule's line-end check.
  writeCharacters(prompt);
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

void Console::lineEnd() { writeCharacter('\r'); }

void Console::restoreStartMode() {
  DisplayMode start = display_.startMode();
  if (mode_ != start) setMode(start);
}

void Console::stopTone() { display_.stopTone(); }

void Console::flush() { display_.show(frame_); }

void Console::keepAlive() {
  if (display_.refreshDue()) flush();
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

namespace {

// The codes below 32 that do something other than show their glyph: bell, tab, line feed,
// form feed, carriage return, cursor right and cursor left.
constexpr std::uint32_t actingControls = (1u << 7) | (1u << 9) | (1u << 10) | (1u << 12) |
                                         (1u << 13) | (1u << 28) | (1u << 29);

bool isGlyph(std::uint8_t code) { return code >= 32 || (actingControls & (1u << code)) == 0; }

}  // namespace

void Console::writeCharacters(const Text& text) {
  const std::string& bytes = text.bytes();
  const std::size_t count = bytes.size();
  // Nothing written here changes the colours, so one attribute serves the whole text.
  const std::uint8_t attribute = cellAttribute();
  std::size_t i = 0;
  while (i < count) {
    // A run of glyphs that ends before column 80 goes straight into its row's cells; the
    // character in column 80, which moves the cursor to the next row, and every acting
    // control go through the character table one at a time.
    Cell* row = &frame_.at(frame_.cursorRow, 1);
    int column = frame_.cursorColumn;
    while (i < count && column < screenColumns) {
      auto code = static_cast<std::uint8_t>(bytes[i]);
      if (!isGlyph(code)) break;
      row[column - 1] = Cell{code, attribute};
      ++column;
      ++i;
    }
    frame_.cursorColumn = column;
    if (i < count) writeCharacter(static_cast<std::uint8_t>(bytes[i++]));
  }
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
