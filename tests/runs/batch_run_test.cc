// A whole run of the program in batch mode: what stands in for the terminal and the printer,
// over an in-memory directory.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "driver/program_driver.h"
#include "platform/linux/batch/declining_keyboard.h"
#include "platform/linux/batch/no_printer_port.h"
#include "platform/linux/batch/progress_display.h"
#include "testing/fixed_clock.h"
#include "testing/memory_files.h"

namespace kolp {
namespace {

const std::string catalogOfOneMemo =
    " \r\n \r\n   FILE IDENTIFICATION LIST / IN FILE ORDER, As of 04-22-1988      Page  1\r\n \r\n"
    "MEMO    .TXT:Budget for the spring term\r\n";

std::string catalogText(MemoryFiles& host) {
  std::string catalog = host.contents("CATALOG").value_or("");
  return catalog.substr(0, catalog.find('\x1a'));
}

// A whole run in batch mode on an in-memory directory: the questions answered no, the print
// offer declined, the catalog written as a declining user's run writes it, the counts of the
// run followed by the progress line.
TEST(DecliningKeyboard, AnswersTheRunAsAUserWhoDeclines) {
  MemoryFiles host;
  host.put("DIRLIST", "MEMO     TXT      120   4-22-88  10:15a\r\n\x1a");
  host.put("MEMO.TXT", "SUBJECT: Budget for the spring term\r\n\x1a");
  NoPrinterPort printer;
  FixedClock clock;
  std::string progress;
  std::int64_t now = 0;
  ProgramState state;
  {
    DecliningKeyboard keyboard;
    // A clock on which every look at the line is due.
    ProgressDisplay display(
        state, "", ProgressLineKind::erasing, [&](std::string_view b) { progress += b; }, [&] { return now += 100; });
    Platform platform{display, keyboard, host, printer, clock};
    RunOutcome outcome = runProgram(platform, state);
    EXPECT_EQ(outcome.end, EndKind::normal);
    EXPECT_EQ(outcome.linesProcessed, 1);
    EXPECT_EQ(outcome.filesIndexed, 1);
    EXPECT_EQ(keyboard.endSignal(), 0);
  }
  EXPECT_EQ(catalogText(host), catalogOfOneMemo);
  EXPECT_EQ(state.colorAnswer, Text("NO"));
  EXPECT_EQ(progress, "\r1 directory file lines processed, 1 files indexed\x1b[K\r\x1b[K")
      << "the counts of the run as the print offer finds them, then cleared";
}


TEST(DecliningKeyboard, EndsTheRunOnTheFirstSignalAsABreakDoes) {
  MemoryFiles host;
  host.put("DIRLIST", "MEMO     TXT      120   4-22-88  10:15a\r\n\x1a");
  NoPrinterPort printer;
  FixedClock clock;
  ProgramState state;
  DecliningKeyboard keyboard;
  ProgressDisplay display(state, "", ProgressLineKind::none);
  ::raise(SIGINT);
  ::raise(SIGHUP);
  EXPECT_TRUE(keyboard.endRequested());
  EXPECT_EQ(keyboard.endSignal(), SIGINT) << "SIGINT ends a batch run; the first signal is the one it ends for";
  Platform platform{display, keyboard, host, printer, clock};
  EXPECT_EQ(runProgram(platform, state).end, EndKind::breakEnd);
}


}  // namespace
}  // namespace kolp
