/*
 * Drives the line editor through Console::promptedInput with scripted keys and checks the returned
 * text, the console's frame and the tones and frames the display recorded. A script queues its
 * keys first, then the prompt consumes them until Enter returns the answer, a break throws
 * ProgramEnd, or the queue runs dry and ScriptExhausted stops the editor in the middle of the
 * input. Insert mode and the recorded tones live outside the editor, in the console and the
 * display. Table tests therefore prepare the console again before each case and compare tone
 * counts taken before and after.
 */
#include "runtime/console/line_editor.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "testing/recorded_display.h"
#include "testing/scripted_keyboard.h"
#include "runtime/end/program_end.h"

namespace kolp {
namespace {

// Builds a full screen row for comparison with rowText, so a check also proves that nothing stands
// to the right of the expected text. A text longer than the row would be cut, not refused.
std::string padded(std::string text) {
  text.resize(screenColumns, ' ');
  return text;
}

using Script = std::function<void(ScriptedKeyboard&)>;

// GoogleTest builds a new fixture for each TEST_F, so state carries over only between prompts
// inside one test.
struct LinePrompt : ::testing::Test {
  LinePrompt() { console.prepare(); }

  // The prompt "? " at row 10, column 15: the answer is typed from column 17.
  Text ask(const Script& script, int row = 10, int column = 15) {
    // The keys must be queued before the prompt starts, because promptedInput does not return
    // until it has read Enter.
    script(keyboard);
    console.moveCursor(row, column);
    return console.promptedInput("? ");
  }
  // Runs the prompt until the script runs out in the middle of the input.
  void askUnfinished(const Script& script, int row = 10, int column = 15) {
    // The exception leaves readKey at its wait, before the cursor is hidden again, so the frame
    // can be examined just as a user would see it while typing.
    EXPECT_THROW(ask(script, row, column), ScriptExhausted);
  }
  // Runs the prompt and expects the break end.
  void askExpectingBreak(const Script& script, int row = 10, int column = 15) {
    // Only ProgramEnd is caught. If the script runs out instead, ScriptExhausted escapes and
    // GoogleTest reports the test as failed.
    try {
      ask(script, row, column);
      ADD_FAILURE() << "the prompt returned";
    } catch (const ProgramEnd& end) {
      EXPECT_EQ(end.kind, EndKind::breakEnd);
    }
  }
  // Column c of the screen is index c - 1 of this string, so substr(71) starts in column 72.
  std::string row(int r) const { return rowText(console.frame(), r); }
  // Counts over the display's whole record, so a test with several prompts has to subtract the
  // count it took beforehand.
  int errorTones() const {
    int count = 0;
    for (Tone tone : display.tones()) count += tone == Tone::error;
    return count;
  }

  RecordedDisplay display;
  ScriptedKeyboard keyboard;
  // Declared last because it is built from the display and the keyboard: members are constructed
  // in order of declaration and destroyed in reverse, so both outlive the console.
  Console console{display, keyboard};
};

// Cases that leave errorTones out get 0 and so also require that the keys made no error tone.
struct EditCase {
  const char* name;
  Script script;
  std::string answer;
  int errorTones = 0;
};

// Left also switches insert mode off, so a script that wants to insert must press Ins after
// calling this. Presses beyond the start of the text are ignored without a tone.
void left(ScriptedKeyboard& k, int times = 1) {
  for (int i = 0; i < times; ++i) k.pressExtended(scanCode::left);
}

// The scripts leave the cursor inside the text to tell the edits apart. For "abcd", Left and
// Backspace, the position goes from 4 to 3, erase(2, 1) removes the "c", and "abd" remains.
TEST_F(LinePrompt, EditingKeysChangeTheAnswer) {
  const std::vector<EditCase> cases = {
      {"typed exactly, blanks and case kept", [](auto& k) { k.type(" yes, \"No\" \r"); }, " yes, \"No\" "},
      {"Enter at once gives the empty text", [](auto& k) { k.type("\r"); }, ""},
      {"Backspace deletes left of the cursor", [](auto& k) { k.type("abc\b\r"); }, "ab"},
      {"Backspace at the start does nothing", [](auto& k) { k.type("\b\bx\r"); }, "x"},
      {"Backspace in the middle closes the gap",
       [](auto& k) { k.type("abcd"); left(k); k.type("\b\r"); }, "abd"},
      {"Del deletes at the cursor",
       [](auto& k) { k.type("abc"); left(k, 2); k.pressExtended(scanCode::del).type("\r"); }, "ac"},
      {"code 127 is Del", [](auto& k) { k.type("abc"); left(k, 3); k.type("\x7f\r"); }, "bc"},
      {"Del at the end does nothing", [](auto& k) { k.type("abc\x7f\r"); }, "abc"},
      {"overwrite replaces", [](auto& k) { k.type("abc"); left(k, 2); k.type("X\r"); }, "aXc"},
      {"overwrite at the end appends", [](auto& k) { k.type("abc"); left(k); k.type("XYZ\r"); }, "abXYZ"},
      {"insert pushes the rest right",
       [](auto& k) { k.type("abc"); left(k, 2); k.pressExtended(scanCode::insert).type("XY\r"); }, "aXYbc"},
      {"code 18 is Ins", [](auto& k) { k.type("abc"); left(k, 2); k.type("\x12X\r"); }, "aXbc"},
      {"Ins twice is overwrite again",
       [](auto& k) { k.type("abc"); left(k, 2); k.type("\x12\x12X\r"); }, "aXc"},
      {"Left at the start does nothing",
       [](auto& k) { k.type("ab"); left(k, 5); k.type("X\r"); }, "Xb"},
      {"code 29 is Left", [](auto& k) { k.type("abc\x1d\x1dX\r"); }, "aXc"},
      {"Right moves back towards the end",
       [](auto& k) { k.type("abc"); left(k, 3); k.pressExtended(scanCode::right).type("X\r"); }, "aXc"},
      {"Right stops at the end", [](auto& k) { k.type("ab\x1c\x1c\x1cX\r"); }, "abX"},
      {"End goes after the last character",
       [](auto& k) { k.type("abc"); left(k, 3); k.pressExtended(scanCode::end).type("X\r"); }, "abcX"},
      {"code 14 is End", [](auto& k) { k.type("abc"); left(k, 3); k.type("\x0eX\r"); }, "abcX"},
      {"Ctrl-End erases to the end",
       [](auto& k) { k.type("abcdef"); left(k, 3); k.pressExtended(scanCode::ctrlEnd).type("\r"); }, "abc"},
      {"code 5 is Ctrl-End", [](auto& k) { k.type("abcdef"); left(k, 6); k.type("\x05\r"); }, ""},
      {"Esc erases everything", [](auto& k) { k.type("abc\x1bxy\r"); }, "xy"},
      {"Ctrl-PgDn enters code 1", [](auto& k) { k.pressExtended(scanCode::ctrlPageDown).type("\r"); }, "\x01"},
      {"other control codes are entered", [](auto& k) { k.type("\x01\x04\x07\x1a\r"); }, "\x01\x04\x07\x1a"},
      {"high codes are entered", [](auto& k) { k.type("\x81\xe1\r"); }, "\x81\xe1"},
      {"refused control codes sound the error tone",
       [](auto& k) { k.type("a\x02\x06\n\x0b\x0c\x1e\x1f" "b\r"); }, "ab", 7},
      {"keys without a use sound the error tone",
       [](auto& k) {
         k.type("a");
         // Ten codes that handleExtendedKey sends to its default branch, hence the ten tones
         // expected; the "a" and "b" around them show that neither text nor position changed.
         for (std::uint8_t scan : {scanCode::up, scanCode::down, scanCode::home, scanCode::ctrlHome,
                                   scanCode::ctrlLeft, scanCode::ctrlRight, scanCode::f1, scanCode::f10,
                                   scanCode::pageUp, scanCode::ctrlPageUp}) {
           k.pressExtended(scan);
         }
         k.type("b\r");
       },
       "ab", 10},
      {"a key that is no PC key sounds the error tone",
       [](auto& k) { k.press(PcKey{"\x01\x02"}).press(PcKey{""}).type("z\r"); }, "z", 2},
  };
  for (const EditCase& c : cases) {
    SCOPED_TRACE(c.name);
    console.prepare();
    int tonesBefore = errorTones();
    EXPECT_EQ(ask(c.script).bytes(), c.answer);
    EXPECT_EQ(errorTones() - tonesBefore, c.errorTones);
    // Nothing may be left in the queue: Enter has to be the key that ended the prompt, not an
    // earlier one.
    EXPECT_TRUE(keyboard.finished());
  }
}

// Two Lefts put the position at 2 and Backspace takes it to 1, so the cursor ends in column 17 + 1
// = 18. The text shrinks from four characters to three, and redraw blanks column 20.
TEST_F(LinePrompt, MirrorsTheAnswerAndLeavesTheCursorBehindIt) {
  Text answer = ask([](auto& k) { k.type("abcd"); left(k, 2); k.type("\b\r"); });
  EXPECT_EQ(answer, Text("acd"));
  // The cell the shorter text no longer covers is blanked; the cursor stays where Enter found it.
  EXPECT_EQ(row(10), padded(std::string(14, ' ') + "? acd"));
  EXPECT_EQ(console.cursorRow(), 10);
  EXPECT_EQ(console.cursorColumn(), 18);
  EXPECT_FALSE(console.cursorVisible());
}

TEST_F(LinePrompt, EnterLeavesTheCursorAfterTheLastCharacterTyped) {
  ask([](auto& k) { k.type(" yes\r"); });
  EXPECT_EQ(console.cursorRow(), 10);
  // Four characters from column 17, the leading blank included, put the cursor in column 21.
  EXPECT_EQ(console.cursorColumn(), 21);
}

TEST_F(LinePrompt, OldCharactersStayVisibleButAreNotPartOfTheAnswer) {
  console.moveCursor(10, 17);
  console.printText("OLDTEXT");
  EXPECT_EQ(ask([](auto& k) { k.type("ab\r"); }), Text("ab"));
  // Index 14 is column 15, where the prompt starts. Typing covers columns 17 and 18 only, and
  // redraw does not touch cells beyond the longest text typed.
  EXPECT_EQ(row(10).substr(14, 9), "? abDTEXT");
}

TEST_F(LinePrompt, AnswerInTheCurrentColours) {
  console.setColors(14, 1, 9);
  ask([](auto& k) { k.type("Y\r"); });
  // Colour 14 fills the low four bits of the attribute and colour 1 the next ones, giving 0x1E;
  // the third argument, 9, plays no part in a cell.
  EXPECT_EQ(console.frame().at(10, 17), (Cell{'Y', 0x1E}));
}

// Esc calls erase(0, 100), and redraw then blanks 100 cells by way of the remembered segment rows.
// Those rows stay known after the text shrinks, which is how the cursor finds its way back to row
// 10.
TEST_F(LinePrompt, LongAnswerWrapsOntoTheNextRowsAndEscClearsThemAll) {
  std::string typed(100, 'w');
  askUnfinished([&](auto& k) { k.type(typed); k.type("\x1b"); }, 10, 70);
  // From column 72: nine on row 10, eighty on row 11, eleven on row 12.
  EXPECT_EQ(row(10).substr(71), std::string(9, ' '));
  EXPECT_EQ(row(11), padded(""));
  EXPECT_EQ(row(12), padded(""));
  EXPECT_EQ(console.cursorRow(), 10);
  EXPECT_EQ(console.cursorColumn(), 72);
}

TEST_F(LinePrompt, WrappedAnswerIsShownAcrossTheRows) {
  std::string typed = std::string(9, 'a') + std::string(80, 'b') + "cc";
  EXPECT_EQ(ask([&](auto& k) { k.type(typed + "\r"); }, 10, 70).bytes(), typed);
  EXPECT_EQ(row(10).substr(69), "? " + std::string(9, 'a'));
  EXPECT_EQ(row(11), std::string(80, 'b'));
  EXPECT_EQ(row(12), padded("cc"));
  // The 91 characters put the cursor at offset 71 + 91 = 162 from column 1 of row 10: segment 2,
  // column 162 % 80 + 1 = 3.
  EXPECT_EQ(console.cursorRow(), 12);
  EXPECT_EQ(console.cursorColumn(), 3);
}

// Only one key is inserted, yet redraw must rewrite the text from that index to its end, across
// both rows. The literal is split after \x12 because a hex escape would otherwise take in the
// digit that follows.
TEST_F(LinePrompt, InsertingMovesTheTailAcrossTheRowBoundary) {
  // Nine characters fill row 10 from column 72; inserting at the start pushes one onto row 11.
  askUnfinished([](auto& k) { k.type("123456789"); left(k, 9); k.type("\x12" "0"); }, 10, 70);
  EXPECT_EQ(row(10).substr(71), "012345678");
  EXPECT_EQ(row(11), padded("9"));
  EXPECT_EQ(console.cursorRow(), 10);
  EXPECT_EQ(console.cursorColumn(), 73);
}

// The scroll changes the first segment's remembered row from 24 to 23. The "X" and the blanks
// written by Esc must follow it there, or they would land on the wrong row.
TEST_F(LinePrompt, ScrollingMovesWhereTheInputBegan) {
  console.moveCursor(1, 1);
  console.printText("TOP");
  // From row 24, column 77: four characters fit, the fifth scrolls rows 1 to 24 up.
  askUnfinished([](auto& k) { k.type("abcdefghij"); left(k, 8); k.type("X\x1b"); }, 24, 75);
  EXPECT_EQ(row(1), padded(""));  // "TOP" scrolled away
  EXPECT_EQ(row(23).substr(74), "?     ");
  EXPECT_EQ(row(24), padded(""));
  EXPECT_EQ(console.cursorRow(), 23);
  EXPECT_EQ(console.cursorColumn(), 77);
}

// Row 25 holds four characters and the other 81 need two more rows. Each of the two row advances
// scrolls rows 1 to 24, so "ABOVE" goes from 24 to 22 and the eighty "e" from 24 to 23, while the
// first segment keeps row 25.
TEST_F(LinePrompt, InputBegunOnRowTwentyFiveContinuesOnRowTwentyFour) {
  console.moveCursor(24, 1);
  console.printText("ABOVE");
  std::string typed = "abcd" + std::string(80, 'e') + "f";
  EXPECT_EQ(ask([&](auto& k) { k.type(typed + "\r"); }, 25, 75).bytes(), typed);
  EXPECT_EQ(row(25).substr(74), "? abcd");  // row 25 never scrolls
  EXPECT_EQ(row(22), padded("ABOVE"));
  EXPECT_EQ(row(23), std::string(80, 'e'));
  EXPECT_EQ(row(24), padded("f"));
  EXPECT_EQ(console.cursorRow(), 24);
  EXPECT_EQ(console.cursorColumn(), 2);
}

// Here the segments run from row 25 to row 24, upwards on the screen, so the editor has to look up
// the starting row instead of counting rows back from the cursor.
TEST_F(LinePrompt, EscOnRowTwentyFiveGoesBackToWhereTheInputBegan) {
  askUnfinished([](auto& k) { k.type("abcdefg\x1b"); }, 25, 75);
  EXPECT_EQ(row(25).substr(74), "?     ");
  EXPECT_EQ(row(24), padded(""));
  EXPECT_EQ(console.cursorRow(), 25);
  EXPECT_EQ(console.cursorColumn(), 77);
}

TEST_F(LinePrompt, AcceptsTwoHundredFiftyFiveCharactersAndNoMore) {
  // The scripts below capture this by reference, so it must outlive them.
  const std::string full(255, 'k');
  struct Case {
    const char* name;
    Script script;
    std::string answer;
    int errorTones;
  };
  const std::vector<Case> cases = {
      {"the 256th is refused", [&](auto& k) { k.type(full + "x\r"); }, full, 1},
      {"replacing in a full text is allowed",
       [&](auto& k) { k.type(full); left(k); k.type("Z\r"); }, full.substr(0, 254) + "Z", 0},
      {"inserting into a full text is refused",
       [&](auto& k) { k.type(full); left(k); k.type("\x12Z\r"); }, full, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    console.prepare();
    int tonesBefore = errorTones();
    // Starting in row 1 leaves room for the whole text without a scroll.
    EXPECT_EQ(ask(c.script, 1, 1).bytes(), c.answer);
    EXPECT_EQ(errorTones() - tonesBefore, c.errorTones);
  }
}

// The number of blanks is 8 - column % 8. Column 7 gives 1, while column 8 is itself a stop and
// gives a full 8. From column 80 the blanks run over the row end, and the "x" lands in column 8 of
// the next row.
TEST_F(LinePrompt, TabEntersBlanksUpToTheNextOfColumnsEightSixteenAndSoOn) {
  struct Stop {
    int answerColumn;
    int blanks;
  };
  const std::vector<Stop> stops = {{3, 5}, {7, 1}, {8, 8}, {9, 7}, {16, 8}, {79, 1}, {80, 8}};
  for (const Stop& s : stops) {
    SCOPED_TRACE(s.answerColumn);
    console.prepare();
    // The prompt takes two columns, so it starts two to the left of the column wanted for the
    // answer.
    Text answer = ask([](auto& k) { k.type("\tx\r"); }, 5, s.answerColumn - 2);
    EXPECT_EQ(answer.bytes(), std::string(s.blanks, ' ') + "x");
  }
}

// In overwrite mode the blanks replace "abcde" and the length stays 10; in insert mode they push
// the text right and it grows to 15.
TEST_F(LinePrompt, TabOverwritesInOverwriteModeAndInsertsInInsertMode) {
  Text overwritten = ask([](auto& k) { k.type("abcdefghij"); left(k, 10); k.type("\t\r"); }, 5, 1);
  EXPECT_EQ(overwritten, Text("     fghij"));  // from column 3 to column 8: five blanks
  console.prepare();
  Text inserted = ask([](auto& k) { k.type("abcdefghij"); left(k, 10); k.type("\x12\t\r"); }, 5, 1);
  EXPECT_EQ(inserted, Text("     abcdefghij"));
}

TEST_F(LinePrompt, TabIsRefusedWhenItWouldBringTheTextToTwoHundredFiftyFive) {
  // The answer begins in column 1 of row 2, so a text of n characters has its cursor in
  // column n mod 80 + 1.
  struct Case {
    int length;
    int resultingLength;  // what the Tab leaves
    int errorTones;
  };
  // The first two cases sit on either side of the limit. A refused Tab enters no blanks and sounds
  // one tone, because enterTab checks the resulting length before its loop. At 255 the cursor is
  // in column 16, and eight blanks would make 263.
  const std::vector<Case> cases = {
      {246, 247, 0},  // column 7: one blank
      {247, 247, 1},  // column 8: eight blanks would make 255
      {250, 250, 1},  // column 11: five blanks would make 255
      {255, 255, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    console.prepare();
    int tonesBefore = errorTones();
    std::string typed(static_cast<std::size_t>(c.length), 't');
    Text answer = ask([&](auto& k) { k.type(typed + "\t\r"); }, 1, 79);
    EXPECT_EQ(answer.length(), c.resultingLength);
    EXPECT_EQ(errorTones() - tonesBefore, c.errorTones);
  }
}

TEST_F(LinePrompt, KeysThatEndOrMoveTheInputSwitchInsertModeOff) {
  struct Case {
    const char* name;
    Script key;
    bool insertAfter;
  };
  const std::vector<Case> cases = {
      {"Ins alone", [](auto&) {}, true},
      {"Backspace keeps it", [](auto& k) { k.type("\b"); }, true},
      {"Del keeps it", [](auto& k) { k.pressExtended(scanCode::del); }, true},
      {"a character keeps it", [](auto& k) { k.type("q"); }, true},
      {"Esc", [](auto& k) { k.type("\x1b"); }, false},
      {"End", [](auto& k) { k.pressExtended(scanCode::end); }, false},
      {"Ctrl-End", [](auto& k) { k.pressExtended(scanCode::ctrlEnd); }, false},
      {"Left", [](auto& k) { k.pressExtended(scanCode::left); }, false},
      {"Right", [](auto& k) { k.type("\x1c"); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    console.prepare();
    // The script ends without Enter, since Enter would switch insert mode off and hide what the
    // key under test did.
    askUnfinished([&](auto& k) {
      k.type("abc");
      // Left comes before Ins because it would cancel the mode, and it puts the cursor on the "c"
      // so that Del has something to delete.
      left(k);
      k.pressExtended(scanCode::insert);
      c.key(k);
    });
    EXPECT_EQ(console.insertMode(), c.insertAfter);
    // The cursor shown while the editor waited for the next key has the matching shape.
    EXPECT_TRUE(display.lastFrame().cursorVisible);
    EXPECT_EQ(display.lastFrame().cursorShape, c.insertAfter ? CursorShape::insert : CursorShape::normal);
  }
}

// The mode is kept in the console, not in the editor, so it would carry over to the next prompt if
// Enter did not clear it. The console is deliberately not prepared again between the two.
TEST_F(LinePrompt, EnterSwitchesInsertModeOffForTheNextInput) {
  ask([](auto& k) { k.type("ab\x12\r"); });
  EXPECT_FALSE(console.insertMode());
  EXPECT_EQ(ask([](auto& k) { k.type("xyz"); left(k, 2); k.type("Q\r"); }), Text("xQz"));
}

TEST_F(LinePrompt, CursorIsShownOnlyWhileTheEditorWaits) {
  EXPECT_FALSE(console.cursorVisible());
  askUnfinished([](auto& k) { k.type("ab"); });
  EXPECT_TRUE(display.lastFrame().cursorVisible);
  EXPECT_EQ(display.lastFrame().cursorRow, 10);
  // Two characters typed from column 17 leave the cursor in column 19.
  EXPECT_EQ(display.lastFrame().cursorColumn, 19);
  EXPECT_EQ(display.lastFrame().cursorShape, CursorShape::normal);
  EXPECT_EQ(display.rowText(10).substr(14, 4), "? ab");  // the screen was shown before the wait
  console.prepare();
  ask([](auto& k) { k.type("ab\r"); });
  EXPECT_FALSE(console.cursorVisible());
  // The editor hides the cursor in the frame only after its last flush, so the display is checked
  // after a further console call.
  console.pollKey();
  EXPECT_FALSE(display.lastFrame().cursorVisible);
}

TEST_F(LinePrompt, ABreakShowsBreakOnANewRowAndEndsTheRun) {
  struct Case {
    const char* name;
    Script script;
  };
  const std::vector<Case> cases = {
      {"Ctrl-C", [](auto& k) { k.type("ab\x03" "cd\r"); }},
      {"Ctrl-Break", [](auto& k) { k.type("ab").pressBreak().type("cd\r"); }},
      {"Ctrl-Break in insert mode", [](auto& k) { k.type("ab\x12").pressBreak().type("cd\r"); }},
      {"the host asks the program to end", [](auto& k) { k.type("ab").requestEnd().type("cd\r"); }},
      {"Ctrl-Break pressed before the prompt", [](auto& k) { k.pressBreak().type("cd\r"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case stops with keys still queued, and one has asked for the end, so a shared keyboard
    // would disturb the next case.
    ScriptedKeyboard fresh;
    RecordedDisplay freshDisplay;
    Console breakConsole(freshDisplay, fresh);
    breakConsole.prepare();
    breakConsole.moveCursor(10, 15);
    c.script(fresh);
    try {
      breakConsole.promptedInput("? ");
      ADD_FAILURE() << "the prompt returned";
    } catch (const ProgramEnd& end) {
      EXPECT_EQ(end.kind, EndKind::breakEnd);
    }
    // The prompt is on row 10, so the line end written first puts the message on row 11; its seven
    // characters leave the cursor in column 8.
    EXPECT_EQ(rowText(breakConsole.frame(), 11), padded("*Break*"));
    EXPECT_EQ(breakConsole.cursorRow(), 11);
    EXPECT_EQ(breakConsole.cursorColumn(), 8);
    EXPECT_FALSE(breakConsole.insertMode());
    EXPECT_FALSE(breakConsole.cursorVisible());
    EXPECT_FALSE(fresh.finished());  // the keys after the break are never read
  }
}

// Code 2 is a refused key and is used here only to start a tone; the break itself must not add a
// second error tone.
TEST_F(LinePrompt, CtrlBreakSilencesASoundingTone) {
  askExpectingBreak([](auto& k) { k.type("\x02").pressBreak(); });
  EXPECT_EQ(errorTones(), 1);
  EXPECT_GE(display.tonesStopped(), 1);
}

// The line end on row 24 scrolls rows 1 to 24, which moves the prompt and its answer to row 23 and
// frees row 24 for the message.
TEST_F(LinePrompt, ABreakOnRowTwentyFourScrollsBeforeShowingBreak) {
  askExpectingBreak([](auto& k) { k.type("no\x03"); }, 24, 1);
  EXPECT_EQ(row(23), padded("? no"));
  EXPECT_EQ(row(24), padded("*Break*"));
}

}  // namespace
}  // namespace kolp
