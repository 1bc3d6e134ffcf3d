// Whole runs under faults: a disk that fills while the catalog is written, a directory that
// cannot take the catalog, documents that are gone or unreadable by the time they are probed,
// and a printer that fails in the middle of the printout. Each run goes through runProgram on
// the fakes and is judged by what a user would find afterwards: the report on the screen,
// the bytes of CATALOG and the bytes the printer received.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/program_driver.h"
#include "testing/fixed_clock.h"
#include "testing/memory_files.h"
#include "testing/recorded_display.h"
#include "testing/recorded_printer.h"
#include "testing/scripted_keyboard.h"

namespace kolp {
namespace {

const std::string closingMessage = "End of File Identification Index Program";

// A directory of three documents with twenty keyword lines each: sixty entries, so the
// catalog breaks its page after the 56th. Every description is 20 characters long, except
// the first, whose length places the page break on the disk: each entry line is 15 bytes
// and its description, the header of page 1 is 85 bytes, so the form-feed line begins at
// byte 2025 + firstLength (counted from 0) and the header of page 2 three bytes later.
void putSixtyEntryDirectory(MemoryFiles& host, int firstLength) {
  host.put("DIRLIST", "DOC1     TXT\r\nDOC2     TXT\r\nDOC3     TXT\r\n\x1a");
  for (const char* name : {"DOC1.TXT", "DOC2.TXT", "DOC3.TXT"}) {
    std::string document;
    for (int line = 1; line <= 20; ++line) {
      bool first = std::string(name) == "DOC1.TXT" && line == 1;
      document += "Subject: " + std::string(first ? firstLength : 20, 'A' + line % 26) + "\r\n";
    }
    host.put(name, document + "\x1a");
  }
}

// A directory of one document with three entries: a catalog of two blocks, the first
// written while the entries are, the second when the catalog is closed.
void putThreeEntryDirectory(MemoryFiles& host) {
  host.put("DIRLIST", "MEMO     TXT     1024   4-22-88  10:00a\r\n\x1a");
  host.put("MEMO.TXT",
           "Subject: Budget for the spring term\r\nSubject: Reply to the landlord\r\n"
           "Subject: Minutes of the March meeting\r\n\x1a");
}

struct Outcome {
  MemoryFiles host;
  RecordedDisplay display;
  RecordedPrinter printer;

  std::string catalog() const { return host.contents("CATALOG").value_or("<no CATALOG>"); }
  // The catalog's text up to its first Ctrl-Z, or all of it when it has none.
  std::string catalogText() const {
    std::string bytes = catalog();
    return bytes.substr(0, bytes.find('\x1a'));
  }
  bool showsRow(const std::string& text) const {
    for (int row = 1; row <= screenRows; ++row) {
      std::string shown = display.rowText(row);
      if (shown.substr(0, shown.find_last_not_of(' ') + 1) == text) return true;
    }
    return false;
  }
  bool showsAnywhere(const std::string& text) const {
    for (int row = 1; row <= screenRows; ++row) {
      if (display.rowText(row).find(text) != std::string::npos) return true;
    }
    return false;
  }
};

// Answers no to both opening questions, then gives the print offer the keys given, runs the
// program on the host as prepared, and checks the exit status: 1 when the screen shows a
// fatal report, 0 otherwise.
void runWith(Outcome& run, const std::string& printKeys) {
  ScriptedKeyboard keyboard;
  keyboard.type("n\r").type("n\r").type(printKeys);
  FixedClock clock;
  Platform platform{run.display, keyboard, run.host, run.printer, clock};
  RunOutcome outcome = runProgram(platform);
  EXPECT_EQ(exitStatusOf(outcome), run.showsAnywhere(" in line ") ? 1 : 0);
  EXPECT_EQ(outcome.end == EndKind::fatal, !outcome.fatalReport.empty());
  if (!outcome.fatalReport.empty()) {
    EXPECT_TRUE(run.showsAnywhere(outcome.fatalReport)) << outcome.fatalReport;
  }
}

TEST(WholeRunUnderFaults, DiskFillingWhileTheCatalogIsWrittenReportsTheStepThatWroteTheBlock) {
  struct Case {
    const char* what;
    bool sixtyEntries;
    int firstLength;
    int failingWrite;  // the first block write that finds the disk full; it stays full
    const char* printKeys;
    const char* report;
  } cases[] = {
      {"an entry line", true, 0, 2, "n", "Disk full in line 7300"},
      // Byte 2048 is the form feed, the first byte of block 17: block write 16 makes room.
      {"the form-feed line", true, 23, 16, "n", "Disk full in line 6090"},
      // Byte 2048 falls in the header line of page 2.
      {"the header of the next page", true, 0, 16, "n", "Disk full in line 6110"},
      {"the close before printing", false, 0, 2, "y\r", "Disk full in line 2390"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto prepare = [&](MemoryFiles& host) {
      if (c.sixtyEntries) putSixtyEntryDirectory(host, c.firstLength);
      else putThreeEntryDirectory(host);
    };
    Outcome whole;
    prepare(whole.host);
    runWith(whole, "n");
    ASSERT_GT(whole.catalog().size(), static_cast<std::size_t>(c.failingWrite - 1) * blockSize);

    Outcome full;
    prepare(full.host);
    full.host.failBlockWritesFrom(c.failingWrite, FileFailure::diskFull);
    runWith(full, c.printKeys);
    EXPECT_TRUE(full.showsRow(c.report));
    EXPECT_FALSE(full.showsAnywhere(closingMessage));
    EXPECT_EQ(full.catalog(), "<no CATALOG>") << "a catalog the run could not finish takes no name";
    std::vector<std::string> withoutCatalog = whole.host.entries();
    std::erase(withoutCatalog, "CATALOG");
    EXPECT_EQ(full.host.entries(), withoutCatalog) << "nothing is left of it";
    EXPECT_TRUE(full.printer.bytes().empty());
  }
}

TEST(WholeRunUnderFaults, DirectoryThatCannotTakeTheCatalogIsReportedAndTheOldOneStays) {
  const std::pair<FileFailure, const char*> cases[] = {
      {FileFailure::cannotCreate, "Too many files in line 2190"},
      {FileFailure::writeProtected, "Disk Write Protect in line 2190"},
  };
  for (const auto& [failure, report] : cases) {
    SCOPED_TRACE(report);
    Outcome run;
    putThreeEntryDirectory(run.host);
    run.host.put("CATALOG", "the catalog of an earlier run");
    run.host.failCreate("CATALOG", failure);
    runWith(run, "");
    EXPECT_TRUE(run.showsRow(report));
    EXPECT_FALSE(run.showsAnywhere(closingMessage));
    EXPECT_EQ(run.catalog(), "the catalog of an earlier run");
    EXPECT_EQ(run.host.contents("DIRLIST")->substr(0, 4), "MEMO");
  }
}

TEST(WholeRunUnderFaults, DocumentsGoneOrUnreadableByTheirProbeArePassedOverWithoutAWord) {
  Outcome run;
  run.host.put("DIRLIST",
               "GONE     TXT     1024   4-22-88  10:00a\r\n"
               "LETTERS      <DIR>      4-22-88  10:00a\r\n"
               "NOTREADY TXT     1024   4-22-88  10:00a\r\n"
               "BROKEN   TXT     1024   4-22-88  10:00a\r\n"
               "LOCKED   TXT     1024   4-22-88  10:00a\r\n"
               "GOOD     TXT     1024   4-22-88  10:00a\r\n\x1a");
  // GONE.TXT was deleted after the listing was made; LETTERS became a directory.
  run.host.putDirectory("LETTERS");
  for (const char* name : {"NOTREADY.TXT", "BROKEN.TXT", "LOCKED.TXT", "GOOD.TXT"}) {
    run.host.put(name, std::string("Subject: ") + name + "\r\n\x1a");
  }
  run.host.failOpen("NOTREADY.TXT", FileFailure::notReady);
  run.host.failRead("BROKEN.TXT", 0, FileFailure::mediaError);
  run.host.failOpen("LOCKED.TXT", FileFailure::writeProtected);
  runWith(run, "n");
  EXPECT_EQ(run.catalogText(),
            " \r\n \r\n   FILE IDENTIFICATION LIST / IN FILE ORDER, As of 04-22-1988      Page  1\r\n \r\n"
            "GOOD    .TXT:GOOD.TXT\r\n");
  EXPECT_FALSE(run.showsAnywhere(" in line "));
  EXPECT_TRUE(run.showsAnywhere("  6 Directory File Lines Processed"));
  EXPECT_TRUE(run.showsAnywhere("  1 Files Indexed"));
  EXPECT_TRUE(run.showsAnywhere(closingMessage));
}

// A host with no file handle left would fail the open of any file alike: that is not a
// document that cannot be opened, to pass over without a word, but a fault of the run, which
// ends there with its report and leaves the earlier catalog as it was, as it does when the
// listing or the catalog itself cannot be opened for it.
TEST(WholeRunUnderFaults, AHostOutOfFileHandlesEndsTheRunAndLeavesTheEarlierCatalog) {
  const struct Case {
    const char* name;
    bool create;
    const char* report;
  } cases[] = {
      // The listing is first looked for before the questions, at 1190.
      {"DIRLIST", false, "Too many files in line 1190"},
      {"CATALOG", true, "Too many files in line 2190"},
      {"SECOND.TXT", false, "Too many files in line 6190"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Outcome run;
    run.host.put("DIRLIST",
                 "FIRST    TXT     1024   4-22-88  10:00a\r\n"
                 "SECOND   TXT     1024   4-22-88  10:00a\r\n"
                 "THIRD    TXT     1024   4-22-88  10:00a\r\n\x1a");
    for (const char* name : {"FIRST.TXT", "SECOND.TXT", "THIRD.TXT"}) {
      run.host.put(name, std::string("Subject: ") + name + "\r\n\x1a");
    }
    run.host.put("CATALOG", "the catalog of an earlier run");
    if (c.create) {
      run.host.failCreate(c.name, FileFailure::outOfHandles);
    } else {
      run.host.failOpen(c.name, FileFailure::outOfHandles);
    }
    runWith(run, "n");
    EXPECT_TRUE(run.showsAnywhere(c.report));
    EXPECT_FALSE(run.showsAnywhere(closingMessage));
    EXPECT_EQ(run.catalog(), "the catalog of an earlier run");
  }
}

TEST(WholeRunUnderFaults, PrinterFailingAtAByteKeepsWhatWasSentAndTheCatalogComplete) {
  Outcome reference;
  putThreeEntryDirectory(reference.host);
  runWith(reference, "y\r");
  const std::string printout = reference.printer.bytes();
  ASSERT_EQ(printout.substr(printout.size() - 3), "\x0c\r\n");
  const int formFeed = static_cast<int>(printout.size()) - 2;  // counted from 1

  struct Case {
    int failingByte;  // counted from 1
    std::uint8_t status;
    bool gone;
    const char* report;
  } cases[] = {
      {100, statusTimeout, false, "Device Timeout in line 2410"},
      {100, statusIoError, false, "Device Fault in line 2410"},
      {100, statusIoError | statusOutOfPaper, false, "Out of Paper in line 2410"},
      {100, 0, true, "Device Unavailable in line 2410"},
      {formFeed, statusTimeout, false, "Device Timeout in line 2430"},
      {formFeed + 2, statusIoError, false, "Device Fault in line 2430"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.report);
    Outcome run;
    putThreeEntryDirectory(run.host);
    if (c.gone) run.printer.goneFrom(c.failingByte);
    else run.printer.answerFrom(c.failingByte, c.status);
    runWith(run, "y\r");
    EXPECT_TRUE(run.showsRow(c.report));
    EXPECT_FALSE(run.showsAnywhere(closingMessage));
    EXPECT_EQ(run.printer.bytes(), printout.substr(0, c.failingByte - 1));
    EXPECT_EQ(run.printer.handed(), c.failingByte) << "nothing is sent after the failing byte";
    EXPECT_EQ(run.catalog(), reference.catalog()) << "the catalog was closed complete before printing";
  }
}

// The keys of a script, on a host that asks the program to end (as a SIGTERM does) once the
// printer has been handed a given number of bytes.
class EndingWhilePrinting : public Keyboard {
 public:
  EndingWhilePrinting(ScriptedKeyboard& keys, const RecordedPrinter& printer, int bytes)
      : keys_(keys), printer_(printer), bytes_(bytes) {}
  std::optional<PcKey> pollKey() override { return keys_.pollKey(); }
  std::optional<PcKey> waitKey() override { return keys_.waitKey(); }
  bool takeBreak() override { return keys_.takeBreak(); }
  bool endRequested() override { return printer_.handed() >= bytes_ || keys_.endRequested(); }

 private:
  ScriptedKeyboard& keys_;
  const RecordedPrinter& printer_;
  int bytes_;
};

TEST(WholeRunUnderFaults, HostAskingToEndDuringPrintingStopsThePrintoutAfterTheLineInHand) {
  Outcome reference;
  putThreeEntryDirectory(reference.host);
  runWith(reference, "y\r");
  const std::string printout = reference.printer.bytes();

  Outcome run;
  putThreeEntryDirectory(run.host);
  ScriptedKeyboard keys;
  keys.type("n\r").type("n\r").type("y\r");
  EndingWhilePrinting keyboard(keys, run.printer, 100);  // byte 100 lies in the first entry line
  FixedClock clock;
  Platform platform{run.display, keyboard, run.host, run.printer, clock};
  EXPECT_EQ(exitStatusOf(runProgram(platform)), 0) << "a break";
  EXPECT_EQ(run.printer.bytes(), printout.substr(0, printout.find("\r\n", 99) + 2));
  EXPECT_TRUE(run.showsRow("*Break*"));
  EXPECT_FALSE(run.showsAnywhere(closingMessage));
  EXPECT_EQ(run.catalog(), reference.catalog());
}

TEST(WholeRunUnderFaults, HostAskingToEndWhileThePrinterIsBusyEndsTheRunAtThatByte) {
  Outcome reference;
  putThreeEntryDirectory(reference.host);
  runWith(reference, "y\r");
  const std::string printout = reference.printer.bytes();

  Outcome run;
  putThreeEntryDirectory(run.host);
  ScriptedKeyboard keys;
  keys.type("n\r").type("n\r").type("y\r");
  run.printer.busyUntilEndFrom(100);  // the printer takes no byte from the 100th on
  EndingWhilePrinting keyboard(keys, run.printer, 100);
  FixedClock clock;
  Platform platform{run.display, keyboard, run.host, run.printer, clock};
  EXPECT_EQ(exitStatusOf(runProgram(platform)), 0) << "a break";
  EXPECT_EQ(run.printer.bytes(), printout.substr(0, 99));
  EXPECT_EQ(run.printer.handed(), 100);
  EXPECT_TRUE(run.showsRow("*Break*"));
  EXPECT_FALSE(run.showsAnywhere(closingMessage));
  EXPECT_EQ(run.catalog(), reference.catalog());
}

}  // namespace
}  // namespace kolp
