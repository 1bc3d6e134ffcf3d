#include "runtime/console/line_editor.h"

#include <algorithm>
#include <cassert>

namespace kolp {

namespace {

constexpr int tabStop = 8;  // Tab lands on the next of screen columns 8, 16, 24, ...

}  // namespace

LineEditor::LineEditor(Console& console)
    : console_(console), startColumn_(console.cursorColumn()), segmentRows_{console.cursorRow()} {}

Text LineEditor::run() {
  while (!handleKey(readKey())) {
  }
  return Text(text_);
}

PcKey LineEditor::readKey() {
  Frame& frame = console_.frame_;
  for (;;) {
    console_.noticeBreak();
    if (console_.keyboard_.endRequested() || console_.breakPending_) {
      console_.breakPending_ = false;
      return characterKey(3);
    }
    // The cursor shows only while the editor waits: thin in overwrite, a block in insert mode.
    frame.cursorVisible = true;
    frame.cursorShape = console_.insertMode_ ? CursorShape::insert : CursorShape::normal;
    console_.flush();
    std::optional<PcKey> key = console_.keyboard_.waitKey();
    frame.cursorVisible = false;
    if (key) return *key;
  }
}

bool LineEditor::handleKey(const PcKey& key) {
  const std::string& bytes = key.bytes;
  if (bytes.size() == 1) return handleCharacterKey(static_cast<std::uint8_t>(bytes[0]));
  if (bytes.size() == 2 && bytes[0] == '\0') {
    handleExtendedKey(static_cast<std::uint8_t>(bytes[1]));
  } else {
    errorTone();  // not a PC key at all
  }
  return false;
}

bool LineEditor::handleCharacterKey(std::uint8_t code) {
  bool& insertMode = console_.insertMode_;
  switch (code) {
    case 13:
      insertMode = false;
      return true;
    case 8:
      if (position_ > 0) erase(position_ - 1, 1);
      break;
    case 127:
      if (position_ < static_cast<int>(text_.size())) erase(position_, 1);
      break;
    case 29:
      insertMode = false;
      if (position_ > 0) moveTo(position_ - 1);
      break;
    case 28:
      insertMode = false;
      if (position_ < static_cast<int>(text_.size())) moveTo(position_ + 1);
      break;
    case 14:
      insertMode = false;
      moveTo(static_cast<int>(text_.size()));
      break;
    case 5:
      insertMode = false;
      erase(position_, static_cast<int>(text_.size()) - position_);
      break;
    case 27:
      insertMode = false;
      erase(0, static_cast<int>(text_.size()));
      break;
    case 18:
      insertMode = !insertMode;
      break;
    case 3:
      breakInput();
    case 9:
      enterTab();
      break;
    case 2:
    case 6:
    case 10:
    case 11:
    case 12:
    case 30:
    case 31:
      errorTone();
      break;
    default:
      enterCharacter(code);
      break;
  }
  return false;
}

void LineEditor::handleExtendedKey(std::uint8_t scan) {
  // The editing keys without a character code do what their control codes do.
  switch (scan) {
    case scanCode::del: handleCharacterKey(127); break;
    case scanCode::left: handleCharacterKey(29); break;
    case scanCode::right: handleCharacterKey(28); break;
    case scanCode::end: handleCharacterKey(14); break;
    case scanCode::ctrlEnd: handleCharacterKey(5); break;
    case scanCode::insert: handleCharacterKey(18); break;
    case scanCode::ctrlPageDown: enterCharacter(1); break;
    default: errorTone(); break;  // arrows up and down, Home, function keys and the rest
  }
}

void LineEditor::enterCharacter(std::uint8_t code) {
  int oldLength = static_cast<int>(text_.size());
  char byte = static_cast<char>(code);
  if (console_.insertMode_) {
    if (oldLength >= maxLength) return errorTone();
    text_.insert(text_.begin() + position_, byte);
  } else if (position_ < oldLength) {
    text_[position_] = byte;  // replacing a character of a full text is allowed
  } else {
    if (oldLength >= maxLength) return errorTone();
    text_.push_back(byte);
  }
  ++position_;
  redraw(position_ - 1, oldLength);
}

void LineEditor::enterTab() {
  int blanks = tabStop - screenColumnOf(position_) % tabStop;
  int length = static_cast<int>(text_.size());
  int resulting = console_.insertMode_ ? length + blanks : std::max(length, position_ + blanks);
  // Unlike a single character, a Tab may not bring the text to its full 255.
  if (resulting >= maxLength) return errorTone();
  for (int i = 0; i < blanks; ++i) enterCharacter(' ');
}

void LineEditor::erase(int from, int count) {
  int oldLength = static_cast<int>(text_.size());
  text_.erase(static_cast<std::size_t>(from), static_cast<std::size_t>(count));
  position_ = from;
  redraw(from, oldLength);
}

void LineEditor::moveTo(int position) {
  position_ = position;
  placeCursor();
}

void LineEditor::errorTone() { console_.display_.sound(Tone::error); }

void LineEditor::breakInput() {
  console_.insertMode_ = false;
  console_.takeBreakEnd();
}

void LineEditor::redraw(int from, int oldLength) {
  int length = static_cast<int>(text_.size());
  for (int i = from; i < length; ++i) putAt(i, static_cast<std::uint8_t>(text_[i]));
  // Cells the shorter text no longer covers become blanks; cells beyond what was typed keep
  // whatever stood there before the input began.
  for (int i = std::max(from, length); i < oldLength; ++i) putAt(i, ' ');
  placeCursor();
}

void LineEditor::putAt(int index, std::uint8_t code) {
  // Typed characters show as their glyphs, each in one cell, controls included, so the text
  // and its mirror on the screen stay the same length.
  int offset = startColumn_ - 1 + index;
  int segment = offset / screenColumns;
  ensureSegment(segment);
  int row = segmentRows_[segment];
  assert(row >= 1);  // 255 characters take at most five rows: none can scroll off the top
  console_.frame_.at(row, offset % screenColumns + 1) = Cell{code, console_.cellAttribute()};
}

void LineEditor::placeCursor() {
  int offset = startColumn_ - 1 + position_;
  int segment = offset / screenColumns;
  ensureSegment(segment);
  console_.frame_.cursorRow = segmentRows_[segment];
  console_.frame_.cursorColumn = offset % screenColumns + 1;
}

void LineEditor::ensureSegment(int segment) {
  while (static_cast<int>(segmentRows_.size()) <= segment) {
    int last = segmentRows_.back();
    console_.frame_.cursorRow = last;
    console_.rowAdvance();
    if (last >= Console::scrollRows) {
      // The row advance scrolled rows 1 to 24 up: the text shown there moved with them.
      for (int& row : segmentRows_) {
        if (row <= Console::scrollRows) --row;
      }
    }
    segmentRows_.push_back(console_.frame_.cursorRow);
  }
}

int LineEditor::screenColumnOf(int index) const {
  return (startColumn_ - 1 + index) % screenColumns + 1;
}

}  // namespace kolp
