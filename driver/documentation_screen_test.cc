/*
 * Checks the screen showDocumentation draws and the ways its wait for a key can end. The fixture
 * gives the console a colour scheme and a stray text; each test then scripts the keyboard, calls
 * showDocumentation and reads the console back. Keys must be scripted before the call, because the
 * wait runs inside it and a script that runs dry throws ScriptExhausted.
 */
#include "driver/documentation_screen.h"

#include <gtest/gtest.h>

#include <string>

#include "testing/test_runtime.h"

namespace kolp {
namespace {

class DocumentationScreen : public ::testing::Test, public TestRuntime {
 protected:
  void SetUp() override {
    console.prepare();
    console.hideKeyLabels();
    console.setColors(14, 1, 9);
    console.moveCursor(10, 15);
    // Lands on row 10, which is blank in expectedRows, so the row comparison fails if the old
    // screen is not cleared first.
    console.printText("left over from the dialogue");
  }
  std::string row(int n) const { return rowText(console.frame(), n); }

};

// The screen while it waits, rows 1 to 25, each filled out with blanks to 80 columns.
const char* const expectedRows[25] = {
    "          ***  KOLP: FILE IDENTIFICATION INDEX SYSTEM  ***",
    "        Builds an index of the documents in one directory: for each document",
    "        one line of description, found inside the document itself, is listed",
    "        under its file name in a paged report ready for the printer.",
    "      ",
    "     KOLP creates a report listing WordStar and ASCII filenames found",
    "     in a directory plus one line of descriptive information of up to 65",
    "     characters about each file.  It ignores files with the extensions:",
    "     BAS, BAT, C, DAT, DEF, DCT, DEF, EXE, NDX, OVR, SAV.",
    "      ",
    "     Descriptive information about a file is entered by the user.  It",
    "     may be part of a memo following the word 'SUBJECT:' or 'Subject:'",
    "     (including the colon) within the first 20 lines, OR, it may follow",
    "     TWO (2) dots found within the first five (5) lines of the file.",
    "     The two dots are a WordStar convention for in-document Comments",
    "     and don't print as print as part of the document.  For example,",
    "     (note: first dot must be column 1):",
    "..THIS FILE CONTAINS AN OUTLINE FOR AN ARTICLE ON DOS WRITTEN 2/27/85",
    "      ",
    "     To operate: copy KOLPENT.BAT, KOLP.EXE to the directory to index;",
    "     SORT.EXE is also needed.  At prompt, enter KOLPENT",
    "     The output is a file called CATALOG which can be printed immediately",
    "     or edited and printed later.",
    "",
    "     Press Any Key to Continue... ",
};

// Takes at most 80 characters: the subtraction is unsigned, so a longer text would wrap to a huge
// count and make the string constructor throw.
std::string filledOut(const std::string& text) { return text + std::string(80 - text.size(), ' '); }

TEST_F(DocumentationScreen, ShowsTheTwentyThreeLinesAndTheKeyPromptCellByCell) {
  keyboard.type("x");
  showDocumentation(rt);
  for (int r = 1; r <= 25; ++r) EXPECT_EQ(row(r), filledOut(expectedRows[r - 1])) << "row " << r;
  // 0x1E is background 1 times 16 plus foreground 14, as set in SetUp, and blanks must have it
  // too. ASSERT stops at the first wrong cell instead of reporting each one.
  for (const Cell& cell : console.frame().cells) ASSERT_EQ(cell.attribute, 0x1E);
  EXPECT_FALSE(console.cursorVisible());
  EXPECT_EQ(console.cursorRow(), 25);
  // The prompt's 34 characters, trailing blank included, fill columns 1 to 34.
  EXPECT_EQ(console.cursorColumn(), 35);
}

TEST_F(DocumentationScreen, ExtendedKeyEndsTheWaitWithBothItsCharacters) {
  keyboard.pressExtended(scanCode::up).type("Z");
  showDocumentation(rt);
  // The next poll gives the Z, so no second half of the extended key is left to pass for a key of
  // its own.
  EXPECT_EQ(console.pollKey(), Text("Z"));
}

TEST_F(DocumentationScreen, CtrlBreakEndsTheWaitAndIsTakenByIt) {
  keyboard.pressBreak();
  showDocumentation(rt);
  // A break still pending here would end the run at a later prompt.
  EXPECT_FALSE(console.breakPending());
  EXPECT_TRUE(keyboard.finished());
  EXPECT_EQ(console.pollKey(), Text(""));
}

TEST_F(DocumentationScreen, WaitsThroughEmptyPollsUntilAKeyComes) {
  keyboard.type("");
  EXPECT_THROW(showDocumentation(rt), ScriptExhausted) << "with no key the screen keeps waiting";
  EXPECT_EQ(row(25), filledOut("     Press Any Key to Continue... "));
}

}  // namespace
}  // namespace kolp
