#include "runtime/console.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

#if defined(__SSE2__) && !defined(KOLP_PORTABLE)
#include <emmintrin.h>
#endif

#include "runtime/line_editor.h"
#include "runtime/program_end.h"
#include "base/run_error.h"

namespace kolp {

namespace {

constexpr int illegalFunctionCall = 5;
constexpr std::size_t countFieldWidth = 3;
// The widest number a count field is given: room for every digit of the largest float and
// its sign.
constexpr std::size_t maxCountField = 64;
// The widest field of an int: "%" and ten digits.
constexpr int maxIntField = 11;
// The digits of 00 to 99, two by two.
constexpr char digitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";
constexpr std::uint8_t blank = ' ';

// The cells of two digits of a count field, the attribute bytes left 0: the codes of 00 to
// 99, then those of a blank and 0 to 9, for a count of one digit.
struct DigitPairCells {
  std::uint8_t bytes[2 * sizeof(Cell)];
};
static_assert(sizeof(Cell) == 2);
constexpr int blankAndDigit = 100;
constexpr std::array<DigitPairCells, 110> digitPairCells = [] {
  std::array<DigitPairCells, 110> pairs{};
  for (int n = 0; n < 100; ++n) {
    pairs[n] = {{static_cast<std::uint8_t>('0' + n / 10), 0, static_cast<std::uint8_t>('0' + n % 10), 0}};
  }
  for (int n = 0; n < 10; ++n) {
    pairs[blankAndDigit + n] = {{blank, 0, static_cast<std::uint8_t>('0' + n), 0}};
  }
  return pairs;
}();

// A cell is its code, then its attribute byte.
static_assert(offsetof(Cell, code) == 0 && offsetof(Cell, attribute) == 1);

#if defined(__SSE2__) && !defined(KOLP_PORTABLE)
// The cells of 8 or 16 codes with one attribute: code and attribute byte, side by side.
inline void storeCells(Cell* cell, __m128i codes, __m128i attributes, bool sixteen) {
  auto* out = reinterpret_cast<__m128i*>(cell);
  _mm_storeu_si128(out, _mm_unpacklo_epi8(codes, attributes));
  if (sixteen) _mm_storeu_si128(out + 1, _mm_unpackhi_epi8(codes, attributes));
}
#endif

// Puts `count` codes into the cells from `cell` on when every one of them is 32 or more,
// which is what nearly every text printed holds, and says whether it did; when any code is
// below 32 nothing is written. The codes are looked at 16 (or 8) at a time; the last group
// is the one that ends with the last code, which may overlap the group before it.
inline bool putPlainRun(const std::uint8_t* bytes, std::size_t count, std::uint8_t attribute,
                        Cell* cell) {
#if defined(__SSE2__) && !defined(KOLP_PORTABLE)
  const __m128i attributes = _mm_set1_epi8(static_cast<char>(attribute));
  const __m128i lowestGlyph = _mm_set1_epi8(32);
  auto allGlyphs = [&](__m128i lowest) {
    return _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(lowest, lowestGlyph), lowest)) == 0xffff;
  };
  auto load16 = [&](std::size_t at) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at));
  };
  auto load8 = [&](std::size_t at) {
    return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(bytes + at));
  };
  if (count >= 16) {
    const std::size_t last = count - 16;
    __m128i lowest = load16(last);
    for (std::size_t at = 0; at < last; at += 16) lowest = _mm_min_epu8(lowest, load16(at));
    if (!allGlyphs(lowest)) return false;
    for (std::size_t at = 0; at < last; at += 16) storeCells(cell + at, load16(at), attributes, true);
    storeCells(cell + last, load16(last), attributes, true);
    return true;
  }
  if (count >= 8) {
    const __m128i first = load8(0);
    const __m128i end = load8(count - 8);
    if (!allGlyphs(_mm_unpacklo_epi64(first, end))) return false;
    storeCells(cell, first, attributes, false);
    storeCells(cell + count - 8, end, attributes, false);
    return true;
  }
#endif
  for (std::size_t k = 0; k < count; ++k) {
    if (bytes[k] < 32) return false;
  }
  for (std::size_t k = 0; k < count; ++k) cell[k] = Cell{bytes[k], attribute};
  return true;
}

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
  // A text of glyphs that ends before column 80 goes straight into the row's cells.
  const int column = frame_.cursorColumn;
  if (column + text.length() <= screenColumns) [[likely]] {
    if (putPlainRun(reinterpret_cast<const std::uint8_t*>(text.bytes().data()),
                    text.bytes().size(), cellAttribute(), &frame_.at(frame_.cursorRow, column))) {
      frame_.cursorColumn = column + text.length();
      return;
    }
  }
  // A text that does not fit in the rest of the row starts on a new one, unless the row is
  // still empty of this output anyway (the cursor in column 1).
  int columnsLeft = screenColumns - frame_.cursorColumn + 1;
  if (text.length() > columnsLeft && frame_.cursorColumn != 1) lineEnd();
  writeCharacters(text.bytes());
}

void Console::printLine(const Text& text) {
  // The straight way of printText, then the line end, which puts the cursor in column 1
  // whatever column the text left it in.
  const int column = frame_.cursorColumn;
  if (column + text.length() <= screenColumns &&
      putPlainRun(reinterpret_cast<const std::uint8_t*>(text.bytes().data()), text.bytes().size(),
                  cellAttribute(), &frame_.at(frame_.cursorRow, column))) [[likely]] {
    lineEnd();
    return;
  }
  printText(text);
  lineEnd();
}

void Console::tabTo(int column) {
  int target = column <= 0 ? 1 : (column - 1) % screenColumns + 1;
  if (frame_.cursorColumn > target) lineEnd();
  while (frame_.cursorColumn < target) writeCharacter(blank);
}

void Console::printCountField(int number) {
  if (putSmallCount(number)) [[likely]] return;
  // The counts of the program are never negative, and their field nearly always ends before
  // column 80: then its cells are made here, from the right, and copied into the row.
  if (number >= 0 && frame_.cursorColumn + maxIntField <= screenColumns) {
    const std::uint8_t attribute = cellAttribute();
    Cell field[maxIntField];
    Cell* const end = field + maxIntField;
    Cell* first = end;
    auto put = [&](char code) { *--first = Cell{static_cast<std::uint8_t>(code), attribute}; };
    // The digits, two at a time, then the last one or two.
    auto value = static_cast<unsigned>(number);
    for (; value >= 100; value /= 100) {
      const char* pair = digitPairs + 2 * (value % 100);
      put(pair[1]);
      put(pair[0]);
    }
    if (value >= 10) {
      put(digitPairs[2 * value + 1]);
      put(digitPairs[2 * value]);
    } else {
      put(static_cast<char>('0' + value));
    }
    // Blanks in front up to three columns, or the "%" before a wider number.
    const auto digits = static_cast<std::size_t>(end - first);
    if (digits > countFieldWidth) put('%');
    for (std::size_t filled = digits; filled < countFieldWidth; ++filled) put(' ');
    const auto width = static_cast<std::size_t>(end - first);
    std::memcpy(&frame_.at(frame_.cursorRow, frame_.cursorColumn), first, width * sizeof(Cell));
    frame_.cursorColumn += static_cast<int>(width);
    return;
  }
  char digits[16];
  auto result = std::to_chars(digits, digits + sizeof digits, number);
  writeCountField(std::string_view(digits, static_cast<std::size_t>(result.ptr - digits)));
}

void Console::printCountField(float number) {
  // The program passes only whole numbers. Anything else is shown as the nearest whole
  // number (halves away from zero), with every digit it has, so that a count of eight or
  // more digits still reads right after its "%". A value that is no number at all cannot
  // be a count and is shown as "%" and "NAN" or "INF".
  // A count is a whole number well within an int (a NaN fails the range test), and then it is
  // that int, with no rounding to do.
  if (number >= -1e9f && number <= 1e9f) [[likely]] {
    int whole = static_cast<int>(number);
    if (static_cast<float>(whole) == number) {
      if (putSmallCount(whole)) [[likely]] return;
      printCountField(whole);
      return;
    }
  }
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

bool Console::putSmallCount(int number) {
  // The counts of an index pass: 0 to 9999, in a field that ends before column 80, so that
  // the cursor stays on its row. The field's cells are put straight into the row, two at a
  // time: three columns, blanks in front, or "%" and four digits from 1000 on.
  const int column = frame_.cursorColumn;
  if (number < 0 || number > 9999 || column + 5 > screenColumns) return false;
  const std::uint8_t attribute = cellAttribute();
  // The attribute bytes of two cells side by side: the byte pattern 0, 1, 0, 1 (a constant)
  // times the attribute, whatever the order of the bytes in a number.
  static constexpr std::uint8_t attributeOnes[2 * sizeof(Cell)] = {0, 1, 0, 1};
  std::uint32_t attributeBits;
  std::memcpy(&attributeBits, attributeOnes, sizeof attributeBits);
  attributeBits *= attribute;
  Cell* cell = &frame_.at(frame_.cursorRow, column);
  auto putPair = [&](Cell* at, int pair) {
    std::uint32_t bits;
    std::memcpy(&bits, digitPairCells[pair].bytes, sizeof bits);
    bits |= attributeBits;
    std::memcpy(static_cast<void*>(at), &bits, sizeof bits);
  };
  const auto value = static_cast<unsigned>(number);
  if (value >= 1000) {
    cell[0] = Cell{'%', attribute};
    putPair(cell + 1, static_cast<int>(value / 100));
    putPair(cell + 3, static_cast<int>(value % 100));
    frame_.cursorColumn = column + 5;
    return true;
  }
  if (value >= 100) {
    cell[0] = Cell{static_cast<std::uint8_t>('0' + value / 100), attribute};
    putPair(cell + 1, static_cast<int>(value % 100));
  } else {
    cell[0] = Cell{blank, attribute};
    putPair(cell + 1, static_cast<int>(value < 10 ? blankAndDigit + value : value));
  }
  frame_.cursorColumn = column + 3;
  return true;
}

void Console::writeCountField(std::string_view number) {
  // The count field is three columns wide; a wider number is written whole after a "%".
  // The field is made whole first and written in one go; it holds glyphs only.
  char field[maxCountField + 1];
  assert(number.size() <= maxCountField);
  std::size_t length = 0;
  if (number.size() > countFieldWidth) {
    if (number.front() != '%') field[length++] = '%';
  } else {
    while (length + number.size() < countFieldWidth) field[length++] = ' ';
  }
  length += number.copy(field + length, number.size());
  writeGlyphs(std::string_view(field, length));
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

// Puts the glyphs at the start of the bytes (at most 79 of them, the room left before column
// 80) into the cells from `cell` on, and says how many they were. A text of codes from 32 on
// goes in at once; else the bytes are looked at in a room of a whole row, padded with blanks,
// which lets the loops work on many bytes at once.
std::size_t putGlyphRun(const std::uint8_t* bytes, std::size_t room, std::uint8_t attribute,
                        Cell* cell) {
  assert(room < static_cast<std::size_t>(screenColumns));
  if (putPlainRun(bytes, room, attribute, cell)) [[likely]] return room;
  std::uint8_t row[screenColumns];
  std::memset(row, ' ', sizeof row);
  std::memcpy(row, bytes, room);
  // The text holds a code below 32: the glyphs run up to the first one that acts.
  std::size_t run = 0;
  while (run < room && isGlyph(row[run])) ++run;
  Cell cells[screenColumns];
  for (int k = 0; k < screenColumns; ++k) cells[k] = Cell{row[k], attribute};
  std::memcpy(cell, cells, run * sizeof(Cell));
  return run;
}

}  // namespace

void Console::writeCharacters(std::string_view text) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const std::size_t count = text.size();
  // Nothing written here changes the colours, so one attribute serves the whole text.
  const std::uint8_t attribute = cellAttribute();
  std::size_t i = 0;
  while (i < count) {
    // A run of glyphs that ends before column 80 goes straight into its row's cells; the
    // character in column 80, which moves the cursor to the next row, and every acting
    // control go through the character table one at a time.
    const int column = frame_.cursorColumn;
    std::size_t room = std::min(count - i, static_cast<std::size_t>(screenColumns - column));
    std::size_t run = putGlyphRun(bytes + i, room, attribute, &frame_.at(frame_.cursorRow, column));
    frame_.cursorColumn = column + static_cast<int>(run);
    i += run;
    if (i < count) writeCharacter(bytes[i++]);
  }
}

void Console::writeGlyphs(std::string_view glyphs) {
  // Glyphs that end before column 80 go straight into the row's cells; otherwise the
  // character table takes them, for the wrap after column 80.
  const int column = frame_.cursorColumn;
  if (column + static_cast<int>(glyphs.size()) > screenColumns) {
    writeCharacters(glyphs);
    return;
  }
  assert(std::all_of(glyphs.begin(), glyphs.end(), [](char c) { return isGlyph(c); }));
  const std::uint8_t attribute = cellAttribute();
  Cell* cell = &frame_.at(frame_.cursorRow, column);
  for (char c : glyphs) *cell++ = Cell{static_cast<std::uint8_t>(c), attribute};
  frame_.cursorColumn = column + static_cast<int>(glyphs.size());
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
