#pragma once
// The 25 x 80 text screen and the keyboard. The console owns the cells and the cursor and
// keeps every drawing rule (the character table, wrapping, scrolling of rows 1 to 24, tabs);
// the display only shows the frames it is given.

#include <string>
#include <string_view>

#include "platform/display.h"
#include "platform/keyboard.h"
#include "base/text_ops.h"
#include "runtime/end/keep_alive.h"

namespace kolp {

class Console : public KeepAlive {
 public:
  Console(TextDisplay& display, Keyboard& keyboard);
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  // Readies the console before the program's first step: text mode, every cell a blank in
  // white on black, cursor at row 1, column 1 and hidden, colours 7, 0, 0, key labels off,
  // overwrite mode, no break pending. Shows the screen.
  void prepare();

  // Puts the display into 80 x 25 text mode without colour (PC mode 2). When it was in
  // another mode, the screen is cleared, the colours become 7, 0, 0 and the cursor goes home.
  void selectTextMode();
  // Frees row 25 of the function-key labels (blanks it when they were shown).
  void hideKeyLabels();
  // Reserves row 25 for the function-key labels again (moveCursor then refuses it). The
  // program never draws the labels; it starts with them off and keeps them off.
  void showKeyLabels();
  // Sets the colours; raises 5 when foreground is outside 0-31, background or border outside
  // 0-15, and then changes nothing.
  void setColors(int foreground, int background, int border);
  // Every cell of all 25 rows becomes a blank in the current attribute; cursor to 1, 1.
  void clearScreen();
  // Places the cursor; raises 5 when the row is outside 1-25 (1-24 while the key labels are
  // shown) or the column outside 1-80.
  void moveCursor(int row, int column);
  // Shows a text at the cursor by the print rule, with no line end after it.
  void printText(const Text& text);
  // printText, then a line end.
  void printLine(const Text& text);
  // Writes blanks up to a column (after a line end when the cursor is beyond it).
  void tabTo(int column);
  // A whole number right-aligned in three columns; "%" and all the digits from 1000 on.
  void printCountField(int number);
  void printCountField(float number);
  // Shows the prompt and returns the line typed with the line editor, 0 to 255 characters.
  // A break (Ctrl-C, Ctrl-Break, or the host asking the program to end) writes a line end
  // and "*Break*" and ends the run by throwing ProgramEnd{EndKind::breakEnd}.
  Text promptedInput(const Text& prompt);
  // The empty text when no key is waiting, else the key: one character, or code 0 and the
  // scan code. A pending break is returned as the text of code 3; the host asking the
  // program to end takes the break end as at a line prompt. Shows the screen first.
  Text pollKey();

  // The pieces the ends of the run use.
  void lineEnd();
  // The display-mode step of the normal end: when the mode is no longer the one the display
  // started in, that mode is set again, which (like every mode set) clears the screen, makes
  // the colours 7, 0, 0 and sends the cursor home.
  void restoreStartMode();
  void stopTone();
  // Shows the screen on the display now.
  void flush();
  // Called during long work (the index pass, printing, a long line read), through keepAlive:
  // shows the screen when the display is due for a refresh; ends the run as a break does when
  // the host has asked it to end (a Ctrl-Break meanwhile is noted as pending, silencing a tone).
  void refreshWhenDue() override;
  void endWhenAsked() override;

  // The state, for the ends of the run and for tests.
  const Frame& frame() const { return frame_; }
  int cursorRow() const { return frame_.cursorRow; }
  int cursorColumn() const { return frame_.cursorColumn; }
  int foreground() const { return foreground_; }
  int background() const { return background_; }
  int border() const { return frame_.border; }
  bool keyLabelsShown() const { return keyLabelsShown_; }
  bool insertMode() const { return insertMode_; }
  bool breakPending() const { return breakPending_; }
  bool cursorVisible() const { return frame_.cursorVisible; }
  DisplayMode mode() const { return mode_; }
  // The attribute byte that written characters take now.
  std::uint8_t cellAttribute() const { return attribute_; }

 private:
  // Implementation details are the console's own; see console.cc and line_editor.cc.
  friend class LineEditor;
  static constexpr int scrollRows = 24;  // rows 1 to 24 scroll, row 25 stays

  void setMode(DisplayMode mode);
  // Makes these the colours, and the attribute byte of written characters theirs.
  void takeColours(int foreground, int background);
  void writeCountField(std::string_view number);
  void writeCharacters(std::string_view text);
  void writeCharacter(std::uint8_t code);
  void putCell(std::uint8_t code);
  void cursorRight();
  void cursorLeft();
  void rowAdvance();
  void fillRows(int firstRow, int lastRow);
  // Moves a Ctrl-Break the keyboard has noticed into breakPending, silencing a tone.
  void noticeBreak();
  // The break end: a line end, "*Break*" at the start of the new row, then ProgramEnd.
  [[noreturn]] void takeBreakEnd();

  TextDisplay& display_;
  Keyboard& keyboard_;
  Frame frame_;
  // Changed only through takeColours, which keeps attribute_ theirs.
  int foreground_ = 7;
  int background_ = 0;
  std::uint8_t attribute_ = 0x07;
  bool keyLabelsShown_ = false;
  bool insertMode_ = false;
  bool breakPending_ = false;
  DisplayMode mode_ = DisplayMode::text80Mono;
};

}  // namespace kolp
