#include "platform/linux/terminal/batch_terminal.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <string>

#include "driver/program_driver.h"
#include "testing/fixed_clock.h"
#include "testing/memory_files.h"

namespace kolp {
namespace {

// Sets only the character codes and leaves the attributes; the text must fit in the row, as
// nothing wraps.
void put(Frame& frame, int row, int column, const std::string& text) {
  for (char c : text) frame.at(row, column++).code = static_cast<std::uint8_t>(c);
}

TEST(BatchTerminal, ProgressLineIsTheTwoCountsOfThePassScreen) {
  Frame frame;
  EXPECT_EQ(BatchTerminal::progressLine(frame), "") << "before the pass";
  put(frame, 3, 20, "FILE IDENTIFICATION INDEX PROGRAM");
  put(frame, 5, 20, "  7 Directory File Lines Processed");
  EXPECT_EQ(BatchTerminal::progressLine(frame), "7 Directory File Lines Processed");
  // Two characters longer than the text it overwrites from column 20, so nothing of the old count
  // remains.
  put(frame, 5, 20, "%1234 Directory File Lines Processed");
  put(frame, 7, 28, " 56 Files Indexed");
  EXPECT_EQ(BatchTerminal::progressLine(frame), "1234 Directory File Lines Processed, 56 Files Indexed");
}

// A whole run in batch mode on an in-memory directory: the questions answered no, the
// print offer declined, the catalog written as a declining user's run writes it.
TEST(BatchTerminal, AnswersTheRunAsAUserWhoDeclinesAndEndsOnASignalAsABreak) {
  MemoryFiles host;
  host.put("DIRLIST", "MEMO     TXT      120   4-22-88  10:15a\r\n\x1a");
  host.put("MEMO.TXT", "SUBJECT: Budget for the spring term\r\n\x1a");
  NoPrinterPort printer;
  FixedClock clock;
  {
    // The inner block destroys this terminal before the next is built, since the constructor
    // asserts that no handlers are installed.
    BatchTerminal terminal(false);
    Platform platform{terminal, terminal, host, printer, clock};
    RunOutcome outcome = runProgram(platform);
    EXPECT_EQ(outcome.end, EndKind::normal);
    EXPECT_EQ(outcome.linesProcessed, 1);
    EXPECT_EQ(outcome.filesIndexed, 1);
    EXPECT_EQ(terminal.endSignal(), 0);
  }
  std::string catalog = host.contents("CATALOG").value_or("");
  EXPECT_EQ(catalog.substr(0, catalog.find('\x1a')),
            " \r\n \r\n   FILE IDENTIFICATION LIST / IN FILE ORDER, As of 04-22-1988      Page  1\r\n \r\n"
            "MEMO    .TXT:Budget for the spring term\r\n");

  // Must exist before the signals are raised: its handlers keep them from ending the test process.
  BatchTerminal terminal(false);
  ::raise(SIGTERM);
  ::raise(SIGHUP);
  EXPECT_TRUE(terminal.endRequested());
  EXPECT_EQ(terminal.endSignal(), SIGTERM) << "the first signal is the one the run ends for";
  // Reading the end request does not clear it, so the run still finds it.
  Platform platform{terminal, terminal, host, printer, clock};
  EXPECT_EQ(runProgram(platform).end, EndKind::breakEnd);
}

}  // namespace
}  // namespace kolp
