#pragma once
// The line editor behind promptedInput: reads keys until Enter, keeps the answer (at most 255
// characters) and mirrors it on the screen from where the input began, over as many rows as
// it needs. A break (Ctrl-C, Ctrl-Break, or the host asking the program to end) writes a line
// end and "*Break*" and ends the run by throwing ProgramEnd{EndKind::breakEnd}.

#include <string>
#include <vector>

#include "platform/keyboard.h"
#include "runtime/console/console.h"

namespace kolp {

class LineEditor {
 public:
  static constexpr int maxLength = 255;

  // The input begins at the console's cursor.
  explicit LineEditor(Console& console);

  // Reads keys until Enter and returns the text typed, exactly as typed. The cursor stays
  // where it was when Enter was pressed.
  Text run();

 private:
  // The next key; a break or an end request is handed over as the key of code 3.
  PcKey readKey();
  // Carries out one key; true when it was Enter.
  bool handleKey(const PcKey& key);
  bool handleCharacterKey(std::uint8_t code);
  void handleExtendedKey(std::uint8_t scan);

  void enterCharacter(std::uint8_t code);
  void enterTab();
  void erase(int from, int count);
  void moveTo(int position);
  void errorTone();
  [[noreturn]] void breakInput();

  // Shows the text from index `from` on, blanks the cells the text no longer covers, and
  // puts the cursor at the current position.
  void redraw(int from, int oldLength);
  void putAt(int index, std::uint8_t code);
  void placeCursor();
  // Makes sure the screen row of segment `segment` (80 columns each, the first one starting
  // where the input began) exists, advancing rows (and scrolling) as the console does.
  void ensureSegment(int segment);
  int screenColumnOf(int index) const;

  Console& console_;
  std::string text_;
  int position_ = 0;  // the cursor, as an index into text_ (0 to its length)
  int startColumn_;
  // The screen row of each segment of the mirrored text, first segment first. A scroll moves
  // every row in rows 1 to 24 up one; a start on row 25 stays there.
  std::vector<int> segmentRows_;
};

}  // namespace kolp
