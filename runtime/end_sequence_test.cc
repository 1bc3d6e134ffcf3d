#include "runtime/end_sequence.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/recorded_display.h"
#include "testing/scripted_keyboard.h"
#include "testing/fixed_clock.h"
#include "testing/memory_files.h"
#include "runtime/console/console.h"
#include "runtime/runtime.h"

namespace kolp {
namespace {

std::string padded(std::string text) {
  text.resize(screenColumns, ' ');
  return text;
}

TEST(FatalReport, ShowsTheMessageAndTheStepOnANewRowInTheCurrentColours) {
  RecordedDisplay display;
  ScriptedKeyboard keyboard;
  Console console(display, keyboard);
  console.prepare();
  console.setColors(14, 1, 9);
  console.moveCursor(5, 30);
  console.printText("Lines processed");
  showFatalReport(console, RunError{53}, 2180);
  EXPECT_EQ(rowText(console.frame(), 6), padded("File not found in line 2180"));
  EXPECT_EQ(console.frame().at(6, 1).attribute, 0x1E);
  EXPECT_EQ(console.cursorRow(), 7);
  EXPECT_EQ(console.cursorColumn(), 1);
}

TEST(FatalReport, OnRowTwentyFourScrollsTheScreenUp) {
  RecordedDisplay display;
  ScriptedKeyboard keyboard;
  Console console(display, keyboard);
  console.prepare();
  console.moveCursor(24, 1);
  console.printText("Printing");
  showFatalReport(console, RunError{27}, 2410);
  EXPECT_EQ(rowText(console.frame(), 22), padded("Printing"));
  EXPECT_EQ(rowText(console.frame(), 23), padded("Out of Paper in line 2410"));
  EXPECT_EQ(rowText(console.frame(), 24), padded(""));
  EXPECT_EQ(console.cursorRow(), 24);
}

struct EndFixture {
  RecordedDisplay display{DisplayMode::text80Color};
  ScriptedKeyboard keyboard;
  MemoryFiles host;
  FixedClock clock;
  Console console{display, keyboard};
  FileSet files{host};
  ErrorTrap trap;
  Runtime rt{console, files, trap, clock};
};

// A file whose room for its last block was not there when it was marked complete never took
// its name, and is removed when its close meets the full disk; one that took its name keeps
// it, with the blocks written before the fault.
TEST(EndSequence, ClosesEveryFileEvenWhenOneCloseMeetsAFullDisk) {
  for (bool roomWhenMarked : {false, true}) {
    SCOPED_TRACE(roomWhenMarked ? "the disk filled after OTHER took its name" : "no room for OTHER's last block");
    EndFixture f;
    f.console.prepare();
    f.files.openOutput(2, "CATALOG");
    f.files.writeText(2, Text(std::string(128, 'x')));  // the next block write is the close's
    f.files.markComplete(2);
    f.files.openOutput(4, "OTHER");
    f.files.writeLine(4, "kept");
    if (!roomWhenMarked) f.host.failBlockWrite(1, FileFailure::diskFull);
    f.files.markComplete(4);
    // The newest file, OTHER, is closed first: its last block is the first write.
    if (roomWhenMarked) f.host.failBlockWrite(1, FileFailure::diskFull);
    runEndSequence(f.rt, EndKind::fatal);
    EXPECT_FALSE(f.files.isOpen(2));
    EXPECT_FALSE(f.files.isOpen(4));
    EXPECT_EQ(f.host.exists("OTHER"), roomWhenMarked);
    if (roomWhenMarked) {
      EXPECT_EQ(f.host.contents("OTHER"), "");
    }
    EXPECT_EQ(f.files.leftAFileAsItWas(), !roomWhenMarked);
    std::string catalog = f.host.contents("CATALOG").value();
    ASSERT_EQ(catalog.size(), 256u);
    EXPECT_EQ(catalog[128], '\x1a');
  }
}

// A report not yet complete when the run ends is removed, not closed: the file of its name
// stays as it was, and so does everything else; a complete one is closed and takes the name.
TEST(EndSequence, RemovesAnOutputFileNotYetCompleteAndLeavesTheFileOfItsName) {
  for (EndKind kind : {EndKind::fatal, EndKind::breakEnd}) {
    for (bool complete : {false, true}) {
      SCOPED_TRACE(::testing::Message() << static_cast<int>(kind) << (complete ? " complete" : " not complete"));
      EndFixture f;
      f.console.prepare();
      f.host.put("CATALOG", "the catalog of an earlier run");
      f.host.put("DIRLIST", "MEMO     TXT\r\n\x1a");
      f.files.openInput(3, "DIRLIST");
      f.files.openOutput(2, "CATALOG");
      f.files.writeText(2, Text(std::string(300, 'n')));
      if (complete) f.files.markComplete(2);
      runEndSequence(f.rt, kind);
      EXPECT_FALSE(f.files.isOpen(2));
      EXPECT_FALSE(f.files.isOpen(3));
      EXPECT_EQ(f.files.leftAFileAsItWas(), !complete);
      EXPECT_EQ(f.host.entries(), (std::vector<std::string>{"CATALOG", "DIRLIST"}));
      EXPECT_EQ(f.host.contents("CATALOG"),
                complete ? std::string(300, 'n') + "\x1a" + std::string(83, '\x1a') : "the catalog of an earlier run");
    }
  }
}

TEST(EndSequence, RestoresTheStartModeOnlyOnTheNormalEnd) {
  for (EndKind kind : {EndKind::normal, EndKind::fatal, EndKind::breakEnd}) {
    EndFixture f;
    f.console.prepare();
    f.console.selectTextMode();  // the display started in colour text mode
    f.console.moveCursor(15, 16);
    f.console.printLine("End");
    runEndSequence(f.rt, kind);
    bool restored = kind == EndKind::normal;
    EXPECT_EQ(f.console.mode(), restored ? DisplayMode::text80Color : DisplayMode::text80Mono);
    EXPECT_EQ(f.display.rowText(15).substr(15, 3), restored ? "   " : "End");
    EXPECT_GE(f.display.tonesStopped(), 1);
  }
}

}  // namespace
}  // namespace kolp
