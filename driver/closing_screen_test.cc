/*
 * Runs the closing screen against a test console and disk, and checks what it leaves on both. The
 * function does not return: it ends by throwing, so each test goes through a helper that turns the
 * outcome into a number. Files are closed before anything is shown, and the last test depends on
 * that order.
 */
#include "driver/closing_screen.h"

#include <gtest/gtest.h>

#include <string>

#include "driver/fixed_texts.h"
#include "testing/test_runtime.h"
#include "runtime/end/program_end.h"

namespace kolp {
namespace {

// SetUp leaves a coloured screen with an answered question on row 9, so the tests can tell writing
// over the screen from clearing it.
class ClosingScreen : public ::testing::Test, public TestRuntime {
 protected:
  void SetUp() override {
    console.prepare();
    setInitialValues(state, rt);
    buildFixedTexts(state, rt);
    console.setColors(14, 1, 9);
    console.clearScreen();
    console.moveCursor(9, 14);
    console.printLine("Print Report from CATALOG Now? (Yes or No): n");
  }
  std::string row(int n) const { return rowText(console.frame(), n); }
  // Runs the closing screen; gives the code it raised, or 0 when it ended the run normally.
  int runClosingScreen() {
    try {
      showClosingScreen(state, rt);
    } catch (const ProgramEnd& end) {
      EXPECT_EQ(end.kind, EndKind::normal);
      return 0;
    } catch (const RunError& error) {
      // A run error is reported by its code, while the step it was raised at stays in rt.step for
      // the test to check.
      return error.code;
    }
    // Reached only if the call comes back. The -1 differs from the codes the tests expect, 0 and
    // 61.
    ADD_FAILURE() << "the closing screen returned";
    return -1;
  }

};

// The text must have at most 80 characters, because the subtraction is unsigned and would wrap
// round to a huge count.
std::string filledOut(const std::string& text) { return text + std::string(80 - text.size(), ' '); }

TEST_F(ClosingScreen, ShowsTheMessageAndCreditsOverWhatWasThereAndEndsTheRun) {
  // Replaces the credit lines that SetUp built, so that the rows can be compared in full.
  state.creditLines = {"first credit", "second credit", "third credit"};
  EXPECT_EQ(runClosingScreen(), 0);
  EXPECT_EQ(row(9).substr(13, 45), "Print Report from CATALOG Now? (Yes or No): n");
  EXPECT_EQ(row(15), filledOut(std::string(15, ' ') + "End of File Identification Index Program"));
  EXPECT_EQ(row(18), filledOut(std::string(9, ' ') + "first credit"));
  EXPECT_EQ(row(19), filledOut(std::string(9, ' ') + "second credit"));
  EXPECT_EQ(row(20), filledOut(std::string(9, ' ') + "third credit"));
  // Rows 16 and 17 are skipped by the cursor move to row 18. The three credits end on row 20, and
  // the two empty line ends pass rows 21 and 22.
  for (int r : {16, 17, 21, 22, 23}) EXPECT_EQ(row(r), filledOut("")) << "row " << r;
  // Background 1 and foreground 14 from SetUp make 1 * 16 + 14 = 0x1E; the closing screen sets no
  // colours of its own.
  EXPECT_EQ(console.frame().at(15, 16).attribute, 0x1E);
  EXPECT_EQ(console.cursorRow(), 23);
  EXPECT_EQ(console.cursorColumn(), 1);
}

TEST_F(ClosingScreen, CreditLinesOfTheProgramEachStayOnTheirRow) {
  EXPECT_EQ(runClosingScreen(), 0);
  EXPECT_EQ(row(18), filledOut(std::string(9, ' ') + "WordStar is a trademark of MicroPro International"));
  for (int r : {19, 20}) {
    EXPECT_EQ(row(r).substr(0, 9), std::string(9, ' ')) << "row " << r;
    EXPECT_NE(row(r)[9], ' ') << "row " << r;
  }
  // Row 23 is 18 plus three credits plus two empty line ends, so a credit that wrapped would push
  // the cursor lower.
  EXPECT_EQ(console.cursorRow(), 23);
}

TEST_F(ClosingScreen, ClosesCatalogWithItsEndOfFileByte) {
  files.openOutput(2, "CATALOG");
  files.writeLine(2, "A       .TXT:ONE");
  EXPECT_EQ(runClosingScreen(), 0);
  EXPECT_FALSE(files.isOpen(2));
  std::string catalog = disk.contents("CATALOG").value_or("");
  // The line has 16 characters, and with the line end and the Ctrl-Z that makes 19 bytes; the file
  // is still a whole block of 128.
  ASSERT_EQ(catalog.size(), 128u);
  EXPECT_EQ(catalog.substr(0, 19), "A       .TXT:ONE\r\n\x1a");
}

TEST_F(ClosingScreen, FullDiskWhileClosingRaisesAtStep9000WithoutTheMessage) {
  files.openOutput(2, "CATALOG");
  files.writeLine(2, "A       .TXT:ONE");
  // The short line does not fill a block, so the write that fails comes with the closing and not
  // with writeLine.
  disk.failBlockWritesFrom(1, FileFailure::diskFull);
  EXPECT_EQ(runClosingScreen(), 61);
  // The step is still 9000 because the error leaves the function before step 9010, which prints
  // the message.
  EXPECT_EQ(rt.step, 9000);
  EXPECT_EQ(row(15), filledOut(""));
}

}  // namespace
}  // namespace kolp
