/*
 * Checks the text screen's drawing, colour, mode, keyboard and end-of-run rules without a real
 * display or keyboard. A test usually places the cursor, calls one console method and then reads
 * the cells, cursor and attributes back from the console's own frame; what reached the display is
 * asked of the recorded display, which notes frames, tones and mode sets. Most tests share a
 * fixture whose console is already prepared, and loops over cases call prepare again so that one
 * case leaves nothing behind for the next. Two tests compare a whole write with the same
 * characters written singly on a second console. Run errors and the program's end arrive as
 * exceptions, so those tests catch them and then inspect the state left behind.
 */
#include "runtime/console/console.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "testing/recorded_display.h"
#include "testing/scripted_keyboard.h"
#include "runtime/end/program_end.h"
#include "base/run_error.h"

namespace kolp {
namespace {

std::string padded(std::string text) {
  // A row read from the frame always has 80 characters, so an expected text is filled with blanks
  // to that width. A longer text would be cut to 80 without notice.
  text.resize(screenColumns, ' ');
  return text;
}

// The console on a recorded display and a scripted keyboard, prepared as at program start.
struct HeadlessConsole : ::testing::Test {
  // Runs after the members below are built, so a test body starts with one frame already shown.
  // Tests that count frames therefore compare with a count taken beforehand.
  HeadlessConsole() { console.prepare(); }
  std::string row(int r) const { return rowText(console.frame(), r); }
  // The characters in the cells from a position on, read along the rows.
  std::string cellsFrom(int r, int c, int count) const {
    std::string text;
    for (int i = 0; i < count; ++i) {
      // Turns the 1-based row and column into a 0-based index, row after row: row 3, column 76
      // gives 2 * 80 + 75 = 235. Nothing checks the upper end, so the position plus the count must
      // stay within the 25 rows.
      int offset = (r - 1) * screenColumns + (c - 1) + i;
      text.push_back(static_cast<char>(console.frame().cells[offset].code));
    }
    return text;
  }
  // Writes "ROW n" at the start of every row, so that scrolling shows.
  void labelRows() {
    // Includes row 25, so the key labels must be off or moveCursor raises 5. Each label starts in
    // column 1 and is far shorter than a row, so writing it neither wraps nor scrolls.
    for (int r = 1; r <= screenRows; ++r) {
      console.moveCursor(r, 1);
      console.printText(Text("ROW " + std::to_string(r)));
    }
  }

  // The display and the keyboard are declared before the console because members are built in that
  // order and the console keeps references to both.
  RecordedDisplay display;
  ScriptedKeyboard keyboard;
  Console console{display, keyboard};
};

TEST_F(HeadlessConsole, StartsBlankWhiteOnBlackWithTheCursorHomeAndHidden) {
  for (const Cell& cell : console.frame().cells) EXPECT_EQ(cell, (Cell{' ', 0x07}));
  EXPECT_EQ(console.cursorRow(), 1);
  EXPECT_EQ(console.cursorColumn(), 1);
  EXPECT_FALSE(console.cursorVisible());
  EXPECT_EQ(console.foreground(), 7);
  EXPECT_EQ(console.background(), 0);
  EXPECT_EQ(console.border(), 0);
  EXPECT_FALSE(console.keyLabelsShown());
  EXPECT_FALSE(console.insertMode());
  EXPECT_FALSE(console.breakPending());
  // The single frame is the flush at the end of prepare; building the console shows none.
  EXPECT_EQ(display.framesShown(), 1);
}

// One print and its expected outcome. For an empty text the start position only has to be a valid
// cell, since no characters are read from it.
struct PrintCase {
  const char* name;
  int row, column;
  std::string text;
  bool withLineEnd;
  int startRow, startColumn;  // where the text is found
  int endRow, endColumn;      // where the cursor stands afterwards
};

TEST_F(HeadlessConsole, PrintsByTheLineEndRule) {
  const std::string eighty(80, 'E');
  const std::string hundred(100, 'H');
  // The columns left are 80 - column + 1. From column 77 that is 4, so five letters move to row 4;
  // from column 76 it is 5, so they fit, and writing column 80 already takes the cursor to row 4.
  // A line end after that goes on to row 5, which leaves row 4 empty.
  const std::vector<PrintCase> cases = {
      {"fits", 3, 1, "HELLO", false, 3, 1, 3, 6},
      {"fits exactly up to column 80", 3, 76, "ABCDE", false, 3, 76, 4, 1},
      {"one too long starts a new row", 3, 77, "ABCDE", false, 4, 1, 4, 6},
      {"exact fit then its line end leaves an empty row", 3, 76, "ABCDE", true, 3, 76, 5, 1},
      {"80 from column 1 fills the row", 3, 1, eighty, true, 3, 1, 5, 1},
      {"longer than 80 from column 1 runs on", 3, 1, hundred, false, 3, 1, 4, 21},
      {"longer than 80 elsewhere starts a new row", 3, 10, hundred, false, 4, 1, 5, 21},
      {"empty line only moves to the next row", 3, 40, "", true, 3, 40, 4, 1},
      {"single character in column 80", 3, 80, "Z", false, 3, 80, 4, 1},
  };
  for (const PrintCase& c : cases) {
    SCOPED_TRACE(c.name);
    console.prepare();
    console.moveCursor(c.row, c.column);
    if (c.withLineEnd) console.printLine(Text(c.text));
    else console.printText(Text(c.text));
    EXPECT_EQ(cellsFrom(c.startRow, c.startColumn, static_cast<int>(c.text.size())), c.text);
    EXPECT_EQ(console.cursorRow(), c.endRow);
    EXPECT_EQ(console.cursorColumn(), c.endColumn);
    // Nothing is written before the text's start on its first row, nor on the rows between.
    if (c.startRow > c.row) {
      // When the print rule moves a text to a new row, it leaves the rest of the old row alone; it
      // writes no blanks there and no part of the text.
      EXPECT_EQ(row(c.row), padded(""));
    }
  }
}

TEST_F(HeadlessConsole, ATextMeetingControlCodesFollowsTheCharacterTable) {
  console.moveCursor(3, 1);
  // The literal is split because a hex escape takes in every hex digit that follows it: without
  // the breaks, D, E and F would become part of the codes before them.
  console.printText("AB\tC\x01\x08" "D\x1d" "E\x1c" "F\rG");
  // The tab in column 3 writes blanks up to column 8, so C lands in 9 and the two glyph codes in
  // 10 and 11. D goes to 12, code 29 steps back and E replaces it; code 28 passes over column 13
  // and F lands in 14.
  EXPECT_EQ(row(3), padded("AB      C\x01\x08" "E F"));  // D overwritten, one cell passed
  EXPECT_EQ(row(4), padded("G"));
  EXPECT_EQ(console.cursorRow(), 4);
  EXPECT_EQ(console.cursorColumn(), 2);
}

// A text is written as its characters would be one by one, after the print rule's line end:
// wherever the text starts, whatever it holds, and however far it runs.
TEST_F(HeadlessConsole, ATextShowsAsItsCharactersWrittenOneByOne) {
  // 70 + 2 + 78 makes 150 characters. From column 1 the two glyph codes stand in columns 71 and
  // 72, and the run of b crosses the row end.
  const std::string long150 = std::string(70, 'a') + "\x01\x02" + std::string(78, 'b');
  const struct {
    const char* what;
    std::string text;
    int row, column;
  } cases[] = {
      {"letters up to column 80", std::string(5, 'x'), 7, 76},
      {"letters across column 80 from column 1", std::string(90, 'y'), 7, 1},
      {"glyph controls and high codes", "A\x01\x08\x1b\x1f\x7f\x80\xff" "B", 7, 70},
      {"a tab near column 80", "abc\tdef", 7, 72},
      {"cursor moves across the row end", "ab\x1c\x1c\x1d" "cd", 7, 78},
      {"line ends and a bell", "one\r\ntwo\nthree\x07" "four", 7, 10},
      {"a long text scrolling from row 24", long150, 24, 1},
      {"a long text from row 25", long150, 25, 5},
      {"a form feed inside", "before\x0c" "after", 12, 3},
      {"a bell right before column 80", std::string(79, 'c') + "\x07" "z", 7, 1},
      {"a glyph control in column 79", std::string(78, 'd') + "\x01" "zz", 7, 1},
      {"a line end in column 80", std::string(79, 'e') + "\r" "z", 7, 1},
      {"a text from column 80", "pq", 7, 80},
      {"a letter in column 80", "r", 7, 80},
      {"controls only", "\x1c\x1c\t\x1d", 7, 40},
  };
  // Labelled rows, so that scrolling shows, then colours that differ from the labels'.
  auto ready = [](Console& each, int row, int column) {
    each.prepare();
    for (int r = 1; r <= screenRows; ++r) {
      each.moveCursor(r, 1);
      each.printText(Text("ROW " + std::to_string(r)));
    }
    // Gives attribute 0xBE: the low four bits of 30 are 0x0E, background 3 adds 0x30, and a
    // foreground of 16 or more adds 0x80. The labels keep 0x07, so a cell written or blanked
    // afterwards can be told from an old one.
    each.setColors(30, 3, 0);
    each.moveCursor(row, column);
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each console gets its own display so that the tones can be compared as well. The keyboard
    // can be shared because printing never reads it.
    RecordedDisplay wholeDisplay;
    RecordedDisplay oneByOneDisplay;
    Console whole{wholeDisplay, keyboard};
    Console oneByOne{oneByOneDisplay, keyboard};
    ready(whole, c.row, c.column);
    ready(oneByOne, c.row, c.column);

    whole.printText(Text(c.text));
    int columnsLeft = screenColumns - c.column + 1;
    // Repeats the print rule by hand, since a single character always fits in the columns left and
    // never causes the line end itself. Control codes count towards the length too: the seven
    // codes starting at column 78 exceed the 3 columns left, so that case begins on a new row.
    if (static_cast<int>(c.text.size()) > columnsLeft && c.column != 1) oneByOne.lineEnd();
    for (char code : c.text) oneByOne.printText(charOf(static_cast<std::uint8_t>(code)));

    EXPECT_EQ(whole.frame(), oneByOne.frame());
    // A bell goes straight to the display and leaves no mark in the frame, so the frame comparison
    // alone would miss a lost or repeated one.
    EXPECT_EQ(wholeDisplay.tones(), oneByOneDisplay.tones());
  }
}

TEST_F(HeadlessConsole, ALineEndOnRowsTwentyFourAndTwentyFiveScrollsRowsOneToTwentyFour) {
  for (int fromRow : {24, 25}) {
    SCOPED_TRACE(fromRow);
    console.prepare();
    labelRows();
    // Set after the labels are written, so the labels carry 0x07 and only the row blanked by the
    // scroll takes 0x1E (14 plus 1 * 16).
    console.setColors(14, 1, 9);
    console.moveCursor(fromRow, 30);
    console.lineEnd();
    EXPECT_EQ(row(1), padded("ROW 2"));
    EXPECT_EQ(row(23), padded("ROW 24"));
    EXPECT_EQ(row(24), padded(""));
    EXPECT_EQ(console.frame().at(24, 1).attribute, 0x1E);  // blank in the current attribute
    EXPECT_EQ(row(25), padded("ROW 25"));
    // Row 25 is neither moved nor refilled, so it keeps its old attribute as well as its text,
    // even when the line end starts there.
    EXPECT_EQ(console.frame().at(25, 1).attribute, 0x07);
    EXPECT_EQ(console.cursorRow(), 24);
    EXPECT_EQ(console.cursorColumn(), 1);
  }
}

TEST_F(HeadlessConsole, ALineEndAboveRowTwentyFourOnlyMovesDown) {
  labelRows();
  // Row 23 is the last row from which a line end only moves the cursor; it reaches row 24 without
  // disturbing the text there.
  console.moveCursor(23, 30);
  console.lineEnd();
  EXPECT_EQ(row(1), padded("ROW 1"));
  EXPECT_EQ(row(24), padded("ROW 24"));
  EXPECT_EQ(console.cursorRow(), 24);
  EXPECT_EQ(console.cursorColumn(), 1);
}

TEST_F(HeadlessConsole, OutputPastTheEndOfRowTwentyFiveContinuesOnRowTwentyFour) {
  labelRows();
  console.moveCursor(25, 80);
  // One character fits in column 80, but stepping past it advances the row. From row 25 that
  // scrolls rows 1 to 24 and puts the cursor at row 24, column 1, where the next text begins.
  console.printText("X");
  console.printText("YZ");
  EXPECT_EQ(row(25), padded("ROW 25").substr(0, 79) + "X");
  EXPECT_EQ(row(24), padded("YZ"));
  EXPECT_EQ(row(23), padded("ROW 24"));
  EXPECT_EQ(console.cursorRow(), 24);
  EXPECT_EQ(console.cursorColumn(), 3);
}

TEST_F(HeadlessConsole, TabToWritesBlanksUpToTheColumn) {
  struct Case {
    int fromColumn, target;
    int endRow, endColumn, blanks;
  };
  // The target is (column - 1) % 80 + 1 for positive columns, so 85 becomes 84 % 80 + 1 = 5; zero
  // and negative columns become 1. Only a cursor already beyond the target causes a line end, so
  // 80 to 80 writes nothing.
  const std::vector<Case> cases = {
      {1, 6, 1, 6, 5},     // five blanks
      {1, 1, 1, 1, 0},     // already there: nothing
      {20, 10, 2, 10, 9},  // beyond it: a line end, then nine blanks
      {5, 0, 2, 1, 0},     // 0 counts as 1
      {3, -2, 2, 1, 0},
      {1, 85, 1, 5, 4},    // counted round the 80 columns
      {80, 80, 1, 80, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "from " << c.fromColumn << " to " << c.target);
    console.prepare();
    // Rows 1 and 2 are filled with X so that the blanks written by tabTo can be counted. The first
    // 80 characters carry the cursor to row 2 by themselves, and the second 80 fill that row.
    console.printText(Text(std::string(80, 'X')));
    console.printText(Text(std::string(80, 'X')));
    console.moveCursor(1, c.fromColumn);
    console.tabTo(c.target);
    EXPECT_EQ(console.cursorRow(), c.endRow);
    EXPECT_EQ(console.cursorColumn(), c.endColumn);
    std::string both = row(1) + row(2);
    EXPECT_EQ(static_cast<int>(std::count(both.begin(), both.end(), ' ')), c.blanks);
  }
}

TEST_F(HeadlessConsole, CountFieldIsThreeColumnsWithAnOverflowMark) {
  struct Case {
    int number;
    std::string shown;
  };
  // The sign takes a column: -99 just fills the three, while -100 needs four and so gets the mark
  // in front.
  const std::vector<Case> cases = {
      {0, "  0"},        {7, "  7"},         {42, " 42"},     {999, "999"},  {1000, "%1000"},
      {12345, "%12345"}, {-5, " -5"},        {-99, "-99"},    {-100, "%-100"},
      {32767, "%32767"}, {-32768, "%-32768"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    console.prepare();
    console.moveCursor(3, 10);
    console.printCountField(c.number);
    // Reads one cell more than the field holds, so a character written beyond its end would show.
    EXPECT_EQ(cellsFrom(3, 10, static_cast<int>(c.shown.size()) + 1), c.shown + " ");
    EXPECT_EQ(console.cursorColumn(), 10 + static_cast<int>(c.shown.size()));
  }
}

TEST_F(HeadlessConsole, CountFieldOfASingleNumberShowsTheNearestWholeNumber) {
  struct Case {
    float number;
    std::string shown;
  };
  // Halves go away from zero, so 2.5 shows 3 and -2.5 shows -3. -0.4 rounds to negative zero,
  // whose sign must be dropped before the digits are made. The texts for NaN and infinity bring
  // their own "%", and the field writer does not add a second.
  const std::vector<Case> cases = {
      {7.0f, "  7"},
      {1000.0f, "%1000"},
      {-5.0f, " -5"},
      {2.5f, "  3"},
      {-2.5f, " -3"},
      {0.4f, "  0"},
      {-0.4f, "  0"},
      {12345678.0f, "%12345678"},
      {1e10f, "%10000000000"},
      {std::numeric_limits<float>::quiet_NaN(), "%NAN"},
      {std::numeric_limits<float>::infinity(), "%INF"},
      {-std::numeric_limits<float>::infinity(), "%-INF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    console.prepare();
    console.printCountField(c.number);
    EXPECT_EQ(cellsFrom(1, 1, static_cast<int>(c.shown.size()) + 1), c.shown + " ");
  }
}

// A count field shows as its characters written one by one: wherever it starts, also where
// it reaches column 80 and wraps, or scrolls from row 24 or 25, and for every width it takes.
TEST_F(HeadlessConsole, CountFieldShowsAsItsCharactersWrittenOneByOneWhereverItStands) {
  // Builds the expected field separately from the console's code: up to three characters are
  // padded on the left, as in " 42", and longer ones get "%" in front, as in "%1000".
  auto field = [](long long number) {
    std::string digits = std::to_string(number);
    return digits.size() > 3 ? "%" + digits : std::string(3 - digits.size(), ' ') + digits;
  };
  auto ready = [](Console& each, int row, int column) {
    each.prepare();
    for (int r = 1; r <= screenRows; ++r) {
      each.moveCursor(r, 1);
      // The dots run to column 75 or 76, depending on the row number's digits, so the leading
      // blanks of a short field show as changes there. The text stays under 80 characters, so
      // filling the rows scrolls nothing.
      each.printText(Text("ROW " + std::to_string(r) + std::string(70, '.')));
    }
    each.setColors(30, 3, 0);
    each.moveCursor(row, column);
  };
  // The widest field here is the largest int, ten digits and the mark, 11 columns in all; started
  // in column 70 it ends exactly in column 80.
  const int numbers[] = {0, 7, 42, 999, 1000, 12345, 999999, std::numeric_limits<int>::max(),
                         -5, -100};
  for (int row : {5, 24, 25}) {
    // The first columns, the middle, and every column from which a field can reach column 80.
    for (int column : {1, 2, 40, 66, 67, 68, 69, 70, 71, 72, 73, 74, 75, 76, 77, 78, 79, 80}) {
      for (int number : numbers) {
        for (bool single : {false, true}) {
          SCOPED_TRACE(testing::Message() << number << (single ? " as a single" : "")
                                          << " at " << row << "," << column);
          // A single of the largest int is 2147483648, the nearest float.
          long long shownNumber = number;
          // The expected digits come from the value after its conversion to float, held in a long
          // long because 2147483648 is one more than a 32-bit int can hold.
          if (single) shownNumber = static_cast<long long>(static_cast<float>(number));
          RecordedDisplay wholeDisplay;
          RecordedDisplay oneByOneDisplay;
          Console whole{wholeDisplay, keyboard};
          Console oneByOne{oneByOneDisplay, keyboard};
          ready(whole, row, column);
          ready(oneByOne, row, column);
          if (single) whole.printCountField(static_cast<float>(number));
          else whole.printCountField(number);
          for (char code : field(shownNumber)) oneByOne.printText(charOf(code));
          // A failed ASSERT leaves the test at once, so one broken rule is reported once and not
          // for up to 1080 combinations.
          ASSERT_EQ(whole.frame(), oneByOne.frame());
        }
      }
    }
  }
}

TEST_F(HeadlessConsole, CountFieldIsWrittenWithoutTheLineEndRule) {
  console.moveCursor(5, 79);
  // Only two columns are left for three characters. The print rule would move the field to row 6;
  // instead the blank and the 4 fill columns 79 and 80, and the 2 wraps to row 6, column 1.
  console.printCountField(42);
  EXPECT_EQ(cellsFrom(5, 79, 3), " 42");
  EXPECT_EQ(console.cursorRow(), 6);
  EXPECT_EQ(console.cursorColumn(), 2);
}

TEST_F(HeadlessConsole, ControlCodesMoveTheCursorByTheCharacterTable) {
  struct Case {
    int code, row, column;
    int endRow, endColumn;
  };
  // A tab writes one blank before it tests for a stop, so from column 9 it goes on to 17. From 77
  // it fills 77 to 80 and ends in column 1 of the next row, which counts as a stop. Moving left at
  // row 1, column 1 has nowhere to go and leaves the cursor there.
  const std::vector<Case> cases = {
      {13, 5, 40, 6, 1},  {10, 5, 40, 6, 1},                      // line end
      {9, 5, 1, 5, 9},    {9, 5, 9, 5, 17},   {9, 5, 12, 5, 17},  // tab: at least one blank
      {9, 5, 77, 6, 1},                                           // tab past column 80
      {28, 1, 1, 1, 2},   {28, 5, 80, 6, 1},                      // right, wrapping
      {29, 1, 1, 1, 1},   {29, 5, 1, 4, 80},  {29, 5, 5, 5, 4},   // left, wrapping upward
      {29, 25, 1, 24, 80},
      {7, 5, 5, 5, 5},                                            // bell: the cursor stays
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "code " << c.code << " at " << c.row << "," << c.column);
    console.prepare();
    console.moveCursor(c.row, c.column);
    console.printText(charOf(c.code));
    EXPECT_EQ(console.cursorRow(), c.endRow);
    EXPECT_EQ(console.cursorColumn(), c.endColumn);
    // Only the tab writes anything: blanks, which the fresh screen already holds.
    for (const Cell& cell : console.frame().cells) EXPECT_EQ(cell.code, ' ');
  }
}

TEST_F(HeadlessConsole, TabOverwritesTheRowWithBlanks) {
  console.printText("ABCDEFGHIJ");
  console.moveCursor(1, 3);
  console.printText("\t");
  EXPECT_EQ(row(1), padded("AB      IJ"));
}

TEST_F(HeadlessConsole, BellSoundsAToneAndWritesNothing) {
  console.printText("A\aB");
  EXPECT_EQ(row(1), padded("AB"));
  // The tone is recorded although the test never flushes after printing: the bell does not wait
  // for the next frame.
  EXPECT_EQ(display.tones(), std::vector<Tone>{Tone::bell});
}

TEST_F(HeadlessConsole, FormFeedClearsTheScreenInTheCurrentAttribute) {
  labelRows();
  console.setColors(14, 1, 9);
  console.moveCursor(10, 10);
  // The form feed blanks the cells and sends the cursor home before the X is written, so the X
  // stands at row 1, column 1 and not at row 10.
  console.printText("\x0cX");
  EXPECT_EQ(row(1), padded("X"));
  for (int r = 2; r <= screenRows; ++r) EXPECT_EQ(row(r), padded(""));
  // The last cell of row 25 takes the new attribute too: clearing covers all 25 rows, whereas
  // scrolling leaves row 25 out.
  EXPECT_EQ(console.frame().at(25, 80).attribute, 0x1E);
  EXPECT_EQ(console.cursorColumn(), 2);
}

TEST_F(HeadlessConsole, OtherControlCodesAreWrittenAsGlyphs) {
  // The codes missing from the list below 32 are those that act instead of drawing: 7, 9, 10, 12,
  // 13, 28 and 29.
  for (int code : {0, 1, 2, 3, 4, 5, 6, 8, 11, 14, 27, 30, 31}) {
    SCOPED_TRACE(code);
    console.prepare();
    console.moveCursor(2, 2);
    console.printText(charOf(code));
    EXPECT_EQ(console.frame().at(2, 2).code, code);
    EXPECT_EQ(console.cursorColumn(), 3);
  }
}

TEST_F(HeadlessConsole, HighCodesAreWrittenAsCharacters) {
  // Codes above 127 may be negative as a plain char; the console converts them to unsigned bytes
  // before choosing what to do, so they reach the cells unchanged.
  console.printText(charOf(255) + charOf(128) + charOf(205));
  EXPECT_EQ(cellsFrom(1, 1, 3), "\xff\x80\xcd");
}

TEST_F(HeadlessConsole, WrittenCharactersTakeTheAttributeOfTheCurrentColours) {
  struct Case {
    int foreground, background;
    std::uint8_t attribute;
  };
  // For 30 on 9 the parts are 0x0E from the low four foreground bits, 0x10 from 9 & 7 = 1, and
  // 0x80 because 30 is at least 16, together 0x9E. Background 8 has no bits among the low three
  // and so gives the same byte as background 0.
  const std::vector<Case> cases = {
      {7, 0, 0x07},   {14, 1, 0x1E},  {16, 0, 0x80},  // 16 is black, blinking
      {30, 9, 0x9E},  {31, 15, 0xFF}, {0, 8, 0x00},   // only the low three background bits
      {15, 7, 0x7F},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.foreground << " on " << c.background);
    console.prepare();
    console.setColors(c.foreground, c.background, 0);
    EXPECT_EQ(console.cellAttribute(), c.attribute);
    console.printText("A");
    EXPECT_EQ(console.frame().at(1, 1), (Cell{'A', c.attribute}));
  }
}

TEST_F(HeadlessConsole, ChangingColoursDoesNotRecolourTheScreen) {
  console.printText("A");
  console.setColors(14, 1, 9);
  console.printText("B");
  // A cell stores its attribute at the moment it is written, so later colours affect only later
  // writes.
  EXPECT_EQ(console.frame().at(1, 1), (Cell{'A', 0x07}));
  EXPECT_EQ(console.frame().at(1, 2), (Cell{'B', 0x1E}));
  EXPECT_EQ(console.frame().at(1, 3), (Cell{' ', 0x07}));
}

TEST_F(HeadlessConsole, ClearScreenAfterSetColorsFillsEveryRowAndKeepsTheBorder) {
  labelRows();
  console.setColors(14, 1, 9);
  console.clearScreen();
  for (const Cell& cell : console.frame().cells) EXPECT_EQ(cell, (Cell{' ', 0x1E}));
  // Clearing leaves the border alone; a mode set is what puts it back to 0.
  EXPECT_EQ(console.border(), 9);
  EXPECT_EQ(console.frame().border, 9);
  EXPECT_EQ(console.cursorRow(), 1);
  EXPECT_EQ(console.cursorColumn(), 1);
  console.printText("T");
  EXPECT_EQ(console.frame().at(1, 1).attribute & 0x0F, 14);  // yellow
}

TEST_F(HeadlessConsole, SetColorsOutOfRangeRaisesFiveAndChangesNothing) {
  struct Case {
    int foreground, background, border;
  };
  // Each case breaks just one of the six limits, so a missing check cannot hide behind another.
  const std::vector<Case> cases = {
      {32, 0, 0}, {-1, 0, 0}, {0, 16, 0}, {0, -1, 0}, {0, 0, 16}, {0, 0, -1},
  };
  // Colours other than the defaults, so that both a partial change and a reset to 7, 0, 0 would be
  // seen after the refused calls.
  console.setColors(14, 1, 9);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.foreground << "," << c.background << "," << c.border);
    try {
      console.setColors(c.foreground, c.background, c.border);
      ADD_FAILURE() << "no RunError";
    } catch (const RunError& error) {
      EXPECT_EQ(error.code, 5);
    }
    EXPECT_EQ(console.foreground(), 14);
    EXPECT_EQ(console.background(), 1);
    EXPECT_EQ(console.border(), 9);
  }
  console.setColors(31, 15, 15);  // the upper limits themselves are allowed
  EXPECT_EQ(console.cellAttribute(), 0xFF);
}

TEST_F(HeadlessConsole, MoveCursorOutOfRangeRaisesFiveAndLeavesTheCursor) {
  struct Case {
    int row, column;
    bool keyLabels;
  };
  const std::vector<Case> cases = {
      {0, 1, false}, {26, 1, false}, {1, 0, false}, {1, 81, false}, {25, 1, true}, {-3, 90, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.row << "," << c.column << (c.keyLabels ? " labels" : ""));
    // Also turns the key labels off again, which the case after the labelled one depends on.
    console.prepare();
    if (c.keyLabels) console.showKeyLabels();
    console.moveCursor(7, 7);
    try {
      console.moveCursor(c.row, c.column);
      ADD_FAILURE() << "no RunError";
    } catch (const RunError& error) {
      EXPECT_EQ(error.code, 5);
    }
    EXPECT_EQ(console.cursorRow(), 7);
    EXPECT_EQ(console.cursorColumn(), 7);
  }
}

TEST_F(HeadlessConsole, HidingTheKeyLabelsOpensAndBlanksRowTwentyFive) {
  console.moveCursor(25, 1);
  console.printText("LABELS");
  console.hideKeyLabels();  // already off: row 25 keeps what it shows
  EXPECT_EQ(row(25), padded("LABELS"));

  console.showKeyLabels();
  console.setColors(7, 4, 0);
  console.hideKeyLabels();
  EXPECT_EQ(row(25), padded(""));
  // The row is blanked in the colours current at the time of hiding: 7 on 4 is 0x07 plus 0x40.
  EXPECT_EQ(console.frame().at(25, 1).attribute, 0x47);
  console.moveCursor(25, 80);
  EXPECT_EQ(console.cursorRow(), 25);
}

TEST(ConsoleDisplayMode, MonochromeStartKeepsTheScreenThroughSelectAndRestore) {
  // Built without the fixture because the start mode is chosen when the display is made.
  RecordedDisplay display(DisplayMode::text80Mono);
  ScriptedKeyboard keyboard;
  Console console(display, keyboard);
  console.prepare();
  console.setColors(14, 1, 9);
  console.moveCursor(4, 4);
  console.printText("KEEP");
  console.selectTextMode();
  console.restoreStartMode();
  // Both calls compare modes first and return without a mode set, and so without the clearing and
  // colour reset that come with one.
  EXPECT_TRUE(display.modesSet().empty());
  EXPECT_EQ(rowText(console.frame(), 4).substr(3, 4), "KEEP");
  EXPECT_EQ(console.foreground(), 14);
  EXPECT_EQ(console.border(), 9);
  EXPECT_EQ(console.cursorColumn(), 8);
}

TEST(ConsoleDisplayMode, ColourStartIsSwitchedToMonochromeAndBackAtTheNormalEnd) {
  RecordedDisplay display(DisplayMode::text80Color);
  ScriptedKeyboard keyboard;
  Console console(display, keyboard);
  console.prepare();
  // prepare takes over the display's start mode and does not switch it; the switch comes only with
  // selectTextMode.
  EXPECT_EQ(console.mode(), DisplayMode::text80Color);
  console.setColors(14, 1, 9);
  console.moveCursor(4, 4);
  console.printText("GONE");

  console.selectTextMode();
  EXPECT_EQ(display.modesSet(), std::vector<DisplayMode>{DisplayMode::text80Mono});
  EXPECT_EQ(console.mode(), DisplayMode::text80Mono);
  for (const Cell& cell : console.frame().cells) EXPECT_EQ(cell, (Cell{' ', 0x07}));
  EXPECT_EQ(console.foreground(), 7);
  EXPECT_EQ(console.background(), 0);
  EXPECT_EQ(console.border(), 0);
  EXPECT_EQ(console.cursorRow(), 1);
  EXPECT_EQ(console.cursorColumn(), 1);

  console.selectTextMode();  // already in the mode: nothing happens
  EXPECT_EQ(display.modesSet().size(), 1u);

  console.setColors(14, 1, 9);
  console.moveCursor(15, 16);
  console.printText("End");
  // The current mode now differs from the start mode, so it is set back, and that clears the text
  // just printed and sends the cursor home.
  console.restoreStartMode();
  EXPECT_EQ(display.modesSet(),
            (std::vector<DisplayMode>{DisplayMode::text80Mono, DisplayMode::text80Color}));
  EXPECT_EQ(console.mode(), DisplayMode::text80Color);
  EXPECT_EQ(rowText(console.frame(), 15), padded(""));
  EXPECT_EQ(console.cursorRow(), 1);
  EXPECT_EQ(console.cursorColumn(), 1);
}

TEST_F(HeadlessConsole, PollKeyReturnsAtOnceWithTheKeyOrNothing) {
  EXPECT_EQ(console.pollKey(), Text());
  keyboard.type("y").pressExtended(scanCode::up);
  EXPECT_EQ(console.pollKey(), Text("y"));
  Text arrow = console.pollKey();
  // An extended key comes as one text of two codes, 0 and then the scan code, so a single poll
  // takes both; the codes are numbered from 1.
  ASSERT_EQ(arrow.length(), 2);
  EXPECT_EQ(arrow.code(1), 0);
  EXPECT_EQ(arrow.code(2), scanCode::up);
  EXPECT_EQ(console.pollKey(), Text());
}

TEST_F(HeadlessConsole, PollKeyShowsTheScreenFirstAndKeepsTheCursorHidden) {
  console.printText("SHOWN");
  int before = display.framesShown();
  console.pollKey();
  // pollKey flushes before it looks for a key, so text printed just before is on the display even
  // when no key is waiting.
  EXPECT_EQ(display.framesShown(), before + 1);
  EXPECT_EQ(display.rowText(1), padded("SHOWN"));
  EXPECT_FALSE(display.lastFrame().cursorVisible);
  EXPECT_EQ(console.cursorColumn(), 6);  // nothing written, the cursor did not move
}

TEST_F(HeadlessConsole, ABreakPressedBeforePollKeyIsReturnedAsCodeThree) {
  keyboard.pressBreak().type("n");
  EXPECT_EQ(console.pollKey(), charOf(3));
  // The pending mark is cleared as code 3 is handed out, so one press yields one code 3 and the
  // next poll reaches the typed letter.
  EXPECT_FALSE(console.breakPending());
  EXPECT_EQ(console.pollKey(), Text("n"));
  EXPECT_GE(display.tonesStopped(), 1);  // a Ctrl-Break silences a sounding tone
  EXPECT_EQ(row(1), padded(""));         // and it is not shown
}

TEST_F(HeadlessConsole, ABreakNoticedDuringLongWorkWaitsForThePollAfterIt) {
  keyboard.pressBreak().type("n");
  keyboard.pollKey();  // the keyboard notices the break while the program is busy
  // keepAlive only marks the break as pending and does not end the run, unlike a request by the
  // host. While the mark stands, pollKey returns code 3 without reading the keyboard, so the
  // letter stays queued.
  console.keepAlive();
  EXPECT_TRUE(console.breakPending());
  EXPECT_EQ(console.pollKey(), charOf(3));
  EXPECT_EQ(console.pollKey(), Text("n"));
}

TEST_F(HeadlessConsole, AnEndRequestAtPollKeyTakesTheBreakEnd) {
  console.moveCursor(9, 20);
  console.printText("Print? ");
  keyboard.requestEnd();
  try {
    console.pollKey();
    console.pollKey();
    // Reached only if neither poll throws; the end may come at the first or at the second.
    ADD_FAILURE() << "the run did not end";
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.kind, EndKind::breakEnd);
  }
  // The break end starts with a line end, so the message stands at the start of row 10, below the
  // prompt on row 9.
  EXPECT_EQ(row(10), padded("*Break*"));
}

TEST_F(HeadlessConsole, KeepAliveShowsTheScreenOnlyWhenARefreshIsDue) {
  console.printText("COUNT");
  int before = display.framesShown();
  console.keepAlive();
  // Without a refresh due, keepAlive shows nothing; the printed text stays in the console's frame
  // until a later flush.
  EXPECT_EQ(display.framesShown(), before);
  display.setRefreshDue(true);
  console.keepAlive();
  EXPECT_EQ(display.framesShown(), before + 1);
  EXPECT_EQ(display.rowText(1), padded("COUNT"));
}

TEST_F(HeadlessConsole, KeepAliveEndsTheRunWhenTheHostAsksForIt) {
  keyboard.requestEnd();
  keyboard.pollKey();  // the keyboard has seen the request
  console.moveCursor(5, 30);
  try {
    console.keepAlive();
    ADD_FAILURE() << "the run did not end";
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.kind, EndKind::breakEnd);
  }
  // The line end before the message takes the cursor from row 5, column 30 to the start of row 6.
  EXPECT_EQ(row(6), padded("*Break*"));
}

TEST_F(HeadlessConsole, TheRefreshEndsNothingAndTheEndShowsNothing) {
  console.printText("COUNT");
  keyboard.requestEnd();
  keyboard.pollKey();  // the keyboard has seen the request
  display.setRefreshDue(true);
  int before = display.framesShown();
  // Showing and ending are separate steps: this one does not look at the host's request, so it
  // returns normally even though the request is already known.
  console.refreshWhenDue();
  EXPECT_EQ(display.framesShown(), before + 1) << "shown, and the run goes on";
  try {
    console.endWhenAsked();
    ADD_FAILURE() << "the run did not end";
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.kind, EndKind::breakEnd);
  }
  // The break message is written into the frame only, so code that catches the exception must
  // flush if the message is to appear on the display.
  EXPECT_EQ(display.framesShown(), before + 1) << "the end shows no frame of its own";
}

TEST(ScriptedKeyboard, StopsAProgramThatWaitsOrPollsForKeysItDoesNotHave) {
  ScriptedKeyboard keyboard;
  // With an empty script, waiting throws at once, so a program that asks for too many keys fails
  // its test instead of hanging.
  EXPECT_THROW(keyboard.waitKey(), ScriptExhausted);
  // An empty poll is normal, so polling is stopped only after a number of calls; the test requires
  // no more than that this happens within 100000 of them.
  EXPECT_THROW(
      {
        for (int i = 0; i < 100000; ++i) keyboard.pollKey();
      },
      ScriptExhausted);
}

}  // namespace
}  // namespace kolp
