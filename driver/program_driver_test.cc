/*
 * Runs the entire program against in-memory files, a scripted keyboard, and a recorded display and
 * printer, then compares what the run left on each. A test may first change the stored files, then
 * queues its answers, because the whole run happens inside one call of runProgram. run() joins the
 * fixture's devices into a Platform and keeps the outcome. Tests that need another display,
 * keyboard or printer build their own Platform and read the returned outcome, so the outcome
 * member is not set there. Expected rows and step numbers are literal, so a change of screen
 * layout or wording has to be made here too.
 */
#include "driver/program_driver.h"

#include <gtest/gtest.h>

#include <string>

#include "testing/fixed_clock.h"
#include "testing/memory_files.h"
#include "testing/recorded_display.h"
#include "testing/recorded_printer.h"
#include "testing/scripted_keyboard.h"

namespace kolp {
namespace {

// Eight lines and a Ctrl-Z. The tests expect seven of them to be counted as processed and two
// files to be indexed; KOLP.EXE gets no entry.
const std::string listing =
    "\r\n"
    " Volume in drive A has no label\r\n"
    " Directory of  A:\\\r\n"
    "\r\n"
    "BUDGET   DOC      120   4-22-88  10:00a\r\n"
    "LETTER   DOC      210   4-22-88  10:05a\r\n"
    "KOLP     EXE    30000   4-22-88  10:05a\r\n"
    "        3 File(s)    100000 bytes free\r\n\x1a";

// Holds the lines without the closing Ctrl-Z, because the printer is sent the lines but not that
// byte; tests of the file add it themselves. The header takes 85 bytes and the entries 50 and 52,
// 187 in all.
const std::string catalogLines =
    " \r\n \r\n   FILE IDENTIFICATION LIST / IN FILE ORDER, As of 04-22-1988      Page  1\r\n \r\n"
    "BUDGET  .DOC:PROPOSED BUDGET FOR THE SPRING TERM\r\n"
    "LETTER  .DOC:Reply to the landlord about the lease\r\n";

// A directory with its listing and documents, and the host a whole run is made on.
class WholeRun : public ::testing::Test {
 protected:
  // The two documents carry their descriptions in different forms: BUDGET.DOC after two dots on
  // its first line, LETTER.DOC after "Subject:" on its second.
  void SetUp() override {
    host.put("DIRLIST", listing);
    host.put("BUDGET.DOC", "..PROPOSED BUDGET FOR THE SPRING TERM\r\nFigures follow.\r\n\x1a");
    host.put("LETTER.DOC", "Dear Sir,\r\nSubject: Reply to the landlord about the lease\r\n\x1a");
    // The length is given because the text has zero bytes inside it; without it the string would
    // end after three bytes.
    host.put("KOLP.EXE", std::string("MZ\x90\0\x03\0\0\0", 8));
  }
  // The exit status of a whole run.
  int run() {
    // The Platform is built anew for each call but over the same devices, so a second run in one
    // test sees the files and screen the first one left, and needs its own keys.
    Platform platform{display, keyboard, host, printer, clock};
    outcome = runProgram(platform);
    return exitStatusOf(outcome);
  }
  std::string row(int n) const { return display.rowText(n); }
  std::string trimmedRow(int n) const {
    std::string text = row(n);
    // On a blank row the search gives npos, and npos + 1 wraps to 0, so the result is the empty
    // string.
    return text.substr(0, text.find_last_not_of(' ') + 1);
  }
  // The text for a missing file is 12 characters long, so catalogText also fails its whole-block
  // check when there is no catalog.
  std::string catalog() const { return host.contents("CATALOG").value_or("<no CATALOG>"); }
  // The catalog up to and including its Ctrl-Z, after checking that it is whole blocks long.
  std::string catalogText() const {
    std::string bytes = catalog();
    EXPECT_EQ(bytes.size() % 128, 0u) << "CATALOG is whole blocks long";
    // The filler after the Ctrl-Z is left out of the comparison. Without a Ctrl-Z all bytes come
    // back, and a comparison with a text ending in one fails.
    std::size_t end = bytes.find('\x1a');
    return end == std::string::npos ? bytes : bytes.substr(0, end + 1);
  }

  RecordedDisplay display;
  ScriptedKeyboard keyboard;
  MemoryFiles host;
  RunOutcome outcome;
  RecordedPrinter printer;
  FixedClock clock;
};

TEST_F(WholeRun, DeclinedPrintingLeavesTheCatalogCompleteAndTheClosingScreenShown) {
  // The first two answers are ended with Enter; the print offer takes a single key.
  keyboard.type("n\r").type("n\r").type("n");
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(catalogText(), catalogLines + "\x1a");
  EXPECT_EQ(printer.initialisations(), 1);
  EXPECT_TRUE(printer.bytes().empty());
  EXPECT_EQ(trimmedRow(3), std::string(19, ' ') + "FILE IDENTIFICATION INDEX PROGRAM");
  EXPECT_EQ(trimmedRow(5), std::string(19, ' ') + "  7 Directory File Lines Processed");
  EXPECT_EQ(trimmedRow(7), std::string(27, ' ') + "  2 Files Indexed");
  EXPECT_EQ(trimmedRow(9), std::string(13, ' ') + "Print Report from CATALOG Now? (Yes or No): n");
  EXPECT_EQ(trimmedRow(11), "");
  EXPECT_EQ(trimmedRow(15), std::string(15, ' ') + "End of File Identification Index Program");
  EXPECT_EQ(trimmedRow(18), std::string(9, ' ') + "WordStar is a trademark of MicroPro International");
  EXPECT_TRUE(keyboard.finished());
}

TEST_F(WholeRun, PrintingSendsEveryCatalogLineAndTheClosingFormFeed) {
  // The last Enter answers the paper prompt, which appears only after the offer is accepted.
  keyboard.type("n\r").type("n\r").type("y").type("\r");
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(printer.bytes(), catalogLines + "\x0c\r\n");
  EXPECT_EQ(catalogText(), catalogLines + "\x1a");
  EXPECT_EQ(trimmedRow(11), std::string(9, ' ') + "Position Paper in Printer.  Press Any Key to Print...");
  EXPECT_EQ(trimmedRow(15), std::string(15, ' ') + "End of File Identification Index Program");
}

TEST_F(WholeRun, MissingPrinterIsReportedAtTheFirstLineWithTheCatalogComplete) {
  // A printer that is not there does not stop the run at its start: the index pass completes, and
  // the error comes with the first line printed.
  RecordedPrinter absent(false);
  keyboard.type("n\r").type("n\r").type("y").type("\r");
  Platform platform{display, keyboard, host, absent, clock};
  RunOutcome ended = runProgram(platform);
  EXPECT_EQ(exitStatusOf(ended), 1);
  EXPECT_EQ(fatalEndLine(ended), "kolp: Device Unavailable in line 2410") << "the printer gives no reason";
  EXPECT_EQ(absent.initialisations(), 0);
  EXPECT_EQ(absent.handed(), 0);
  EXPECT_EQ(trimmedRow(12), "Device Unavailable in line 2410");
  EXPECT_EQ(trimmedRow(15), "") << "the closing screen is not shown";
  EXPECT_EQ(catalogText(), catalogLines + "\x1a");
}

TEST_F(WholeRun, PaperRunningOutAtTheFormFeedNamesItsStep) {
  // Counting from 1, the 187 bytes of the lines are accepted and byte 188, the form feed, is the
  // first refused. That is why the report names step 2430 and not the 2410 of the lines.
  printer.answerFrom(static_cast<int>(catalogLines.size()) + 1, statusIoError | statusOutOfPaper);
  keyboard.type("n\r").type("n\r").type("y").type("\r");
  EXPECT_EQ(run(), 1);
  EXPECT_EQ(printer.bytes(), catalogLines);
  EXPECT_EQ(trimmedRow(12), "Out of Paper in line 2430");
}

TEST_F(WholeRun, FullDiskWhileClosingAtTheEndIsReportedAtStep9000) {
  // The lines and the Ctrl-Z make 188 bytes, so block 1 is filled during the pass and block 2,
  // with the last 60, is left for the close. A catalog that grew past 256 bytes would move the
  // failure to an earlier step.
  host.failBlockWrite(2, FileFailure::diskFull);  // the block that the closing screen writes
  keyboard.type("n\r").type("n\r").type("n");
  EXPECT_EQ(run(), 1);
  EXPECT_EQ(trimmedRow(11), "Disk full in line 9000");
  EXPECT_EQ(trimmedRow(15), "");
  EXPECT_EQ(catalog(), "<no CATALOG>") << "a catalog that could not be closed complete takes no name";
  EXPECT_TRUE(outcome.catalogLeftAsItWas);
}

TEST_F(WholeRun, BreakAtTheColourQuestionEndsTheRunWithoutACatalog) {
  RecordedDisplay colourDisplay(DisplayMode::text80Color);
  // The break comes before Enter, so the question is still open and the index pass has not begun.
  keyboard.type("Ye").pressBreak();
  Platform platform{colourDisplay, keyboard, host, printer, clock};
  EXPECT_EQ(exitStatusOf(runProgram(platform)), 0);
  EXPECT_TRUE(host.created().empty());
  EXPECT_FALSE(host.exists("CATALOG"));
  EXPECT_EQ(colourDisplay.rowText(11).substr(0, 8), "*Break* ");
  ASSERT_FALSE(colourDisplay.modesSet().empty());
  EXPECT_EQ(colourDisplay.modesSet().back(), DisplayMode::text80Mono) << "a break does not restore the mode";
  EXPECT_EQ(printer.initialisations(), 1);
}

TEST_F(WholeRun, BreakAtThePaperPromptEndsTheRunWithTheCatalogComplete) {
  // Letters typed at the paper prompt do not yet start the printing: the break after them ends the
  // run with no byte handed to the printer.
  keyboard.type("n\r").type("n\r").type("y").type("no").pressBreak();
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(catalogText(), catalogLines + "\x1a");
  EXPECT_TRUE(printer.bytes().empty());
  EXPECT_EQ(trimmedRow(12), "*Break*");
  EXPECT_EQ(trimmedRow(15), "");
}

TEST_F(WholeRun, CtrlBreakDuringTheIndexPassAnswersThePrintOffer) {
  keyboard.type("n\r").type("n\r").pressBreak();
  EXPECT_EQ(run(), 0);
  // The offer starts after 13 blanks and is 44 characters long with its last blank, so the echo
  // falls on index 57. The key is not a yes, so the run goes on to its normal end.
  EXPECT_EQ(row(9)[57], '\x03') << "the break is the key of code 3, echoed at column 58";
  EXPECT_TRUE(printer.bytes().empty());
  EXPECT_EQ(catalogText(), catalogLines + "\x1a");
  EXPECT_EQ(trimmedRow(15), std::string(15, ' ') + "End of File Identification Index Program");
}

// A listing of another system, of which no line was understood: the catalog is written as
// always (its header alone), the run ends normally, and the closing screen and the line for
// standard error say why the catalog is empty. A listing of the directory command says nothing.
TEST_F(WholeRun, AListingOfWhichNoLineWasUnderstoodIsToldOnTheClosingScreen) {
  host.put("DIRLIST", "total 8\n-rw-r--r-- 1 ann ann 120 Apr 22  1988 BUDGET.DOC\n\x1a");
  keyboard.type("n\r").type("n\r").type("n");
  EXPECT_EQ(run(), 0);
  // The first "BUDGET" in the expected lines is the start of the first entry, so this cuts them to
  // the page header.
  EXPECT_EQ(catalogText(), catalogLines.substr(0, catalogLines.find("BUDGET")) + "\x1a");
  EXPECT_EQ(trimmedRow(13), "    No line of DIRLIST was understood: kolpent makes DIRLIST of a directory.");
  EXPECT_EQ(trimmedRow(15), std::string(15, ' ') + "End of File Identification Index Program");
  EXPECT_TRUE(outcome.noListingLineUnderstood);
  EXPECT_EQ(listingNotUnderstoodLine(outcome, "kolp: letters: "),
            "kolp: letters: no line of DIRLIST was understood as a line of a DOS directory listing; "
            "kolpent makes DIRLIST of a directory");

  // The second run uses the same display, so the blank row 13 also shows that the notice of the
  // first run does not stay on the screen.
  host.put("DIRLIST", listing);
  keyboard.type("n\r").type("n\r").type("n");
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(trimmedRow(13), "");
  EXPECT_EQ(listingNotUnderstoodLine(outcome), "");
}

TEST_F(WholeRun, MissingListingIsFatalBeforeTheCatalogIsTouched) {
  host.remove("DIRLIST");
  host.put("CATALOG", "an earlier catalog");
  // There is no third answer, because the run ends before the print offer.
  keyboard.type("n\r").type("n\r");
  EXPECT_EQ(run(), 1) << "a failed run is not reported as a success";
  EXPECT_EQ(outcome.fatalReport, "File not found in line 2180");
  EXPECT_EQ(fatalEndLine(outcome), "kolp: File not found in line 2180") << "these files give no reason";
  EXPECT_EQ(catalog(), "an earlier catalog");
  bool reported = false;
  // The row of the message is not part of what is checked, so all 25 are searched.
  for (int r = 1; r <= 25; ++r) reported |= trimmedRow(r) == "File not found in line 2180";
  EXPECT_TRUE(reported);
}

TEST_F(WholeRun, NormalEndOnADisplayThatStartedInColourModeRestoresIt) {
  RecordedDisplay colourDisplay(DisplayMode::text80Color);
  keyboard.type("y\r").type("n\r").type("n");
  Platform platform{colourDisplay, keyboard, host, printer, clock};
  EXPECT_EQ(exitStatusOf(runProgram(platform)), 0);
  ASSERT_FALSE(colourDisplay.modesSet().empty());
  // The mode the display started in comes back at a normal end, unlike after a break, where the
  // last mode set stays.
  EXPECT_EQ(colourDisplay.modesSet().back(), DisplayMode::text80Color);
  EXPECT_EQ(colourDisplay.lastFrame().cursorRow, 1);
  EXPECT_EQ(colourDisplay.lastFrame().cursorColumn, 1);
  EXPECT_EQ(catalogText(), catalogLines + "\x1a");
}

// The host asks the program to end (SIGTERM on Linux) while one long document is being read:
// its four megabytes of zero bytes are dropped inside one line, so the line read goes on
// through block after block. The run takes the break end there, instead of reading the
// document to its end first; the catalog it had not finished is removed.
TEST_F(WholeRun, AnEndRequestInTheMiddleOfOneLongDocumentEndsTheRunAsABreak) {
  // The request comes when the host has handed out this many blocks: the listing and
  // BUDGET.DOC take a few, LONG.DOC alone 32768, one a read.
  constexpr int requestAtRead = 1000;
  // Makes the request depend on the blocks read and not on time, so it falls at the same place in
  // every run. It refers to the fixture's host, which outlives it, and still passes on a request
  // made through the base class.
  struct EndDuringRead : ScriptedKeyboard {
    explicit EndDuringRead(const MemoryFiles& files) : files(files) {}
    bool endRequested() override {
      return ScriptedKeyboard::endRequested() || files.blockReads() >= requestAtRead;
    }
    const MemoryFiles& files;
  } endingKeyboard(host);
  host.put("DIRLIST",
           "BUDGET   DOC      120   4-22-88  10:00a\r\n"
           "LONG     DOC  4194304   4-22-88  10:01a\r\n"
           "LETTER   DOC      210   4-22-88  10:05a\r\n\x1a");
  // The line after the zero bytes would give a description if it were reached.
  host.put("LONG.DOC", std::string(4u << 20, '\0') + "\r\n..never reached\r\n\x1a");
  endingKeyboard.type("n\r").type("n\r");
  Platform platform{display, endingKeyboard, host, printer, clock};
  EXPECT_EQ(runProgram(platform).end, EndKind::breakEnd);
  // One more block is allowed, for a read already under way when the request is noticed.
  EXPECT_LE(host.blockReads(), requestAtRead + 1) << "LONG.DOC was read on after the request";
  EXPECT_EQ(catalog(), "<no CATALOG>");
  bool broken = false;
  for (int r = 1; r <= 25; ++r) broken |= row(r).substr(0, 8) == "*Break* ";
  EXPECT_TRUE(broken) << "the break end shows *Break* at the start of a row";
  EXPECT_EQ(trimmedRow(15), "") << "the closing screen is not shown";
}

}  // namespace
}  // namespace kolp
