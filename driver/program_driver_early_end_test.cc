// Whole runs that end before their catalog is complete, and runs that end after it: the
// earlier CATALOG is replaced only by a catalog that holds every entry of the pass, closed
// complete; a run that ends sooner leaves it exactly as it was, leaves nothing of the new one
// behind, and says so in the line for standard error.

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "driver/program_driver.h"
#include "platform/host_names.h"
#include "testing/fixed_clock.h"
#include "testing/memory_files.h"
#include "testing/recorded_display.h"
#include "testing/recorded_printer.h"
#include "testing/scripted_keyboard.h"

namespace kolp {
namespace {

// The catalog of an earlier run. It is listed too, as kolpent lists it, and its two-dot line
// would give it an entry if it were ever read as a document.
const std::string earlierCatalog = "..the catalog of an earlier run\r\n\x1a";

// Twelve documents of one entry each: the header and two entries fill the catalog's first
// block, so its first block write comes with the third entry.
void putDirectory(MemoryFiles& host) {
  std::string listing;
  for (int i = 10; i < 22; ++i) {
    std::string name = "DOC" + std::to_string(i);
    listing += name + std::string(9 - name.size(), ' ') + "TXT     1024   4-22-88  10:00a\r\n";
    host.put(name + ".TXT", "Subject: entry " + std::to_string(i) + "\r\n\x1a");
  }
  host.put("DIRLIST", "CATALOG           4096   4-21-88   9:00a\r\n" + listing + "\x1a");
}

// A keyboard that plays its script and, once `when` holds, tells the program that the host
// asks it to end, as SIGTERM does.
class EndingKeyboard : public ScriptedKeyboard {
 public:
  explicit EndingKeyboard(std::function<bool()> when) : when_(std::move(when)) {}
  bool endRequested() override { return ScriptedKeyboard::endRequested() || (when_ && when_()); }

 private:
  std::function<bool()> when_;
};

struct Ended {
  RunOutcome outcome;
  MemoryFiles host;
  RecordedDisplay display;
};

struct EndCase {
  const char* what;
  const char* keys;  // after the two answers "n"
  // After the keys: Ctrl-Break (at the printer prompt), or an end request from the host.
  enum class Then { nothing, ctrlBreak, endRequest } then;
  // What the host does: an end request once the new catalog has this many bytes on the disk
  // (-1: none), the first block write that finds the disk full (0: none), the document whose
  // second block cannot be read.
  int endOnceWritten;
  int fullFromWrite;
  const char* unreadable;
  bool keptNew;         // the new catalog takes the name
  const char* why;      // in the line for standard error
};

void runCase(const EndCase& c, bool withEarlier, Ended& ended) {
  putDirectory(ended.host);
  if (withEarlier) ended.host.put("CATALOG", earlierCatalog);
  if (c.fullFromWrite > 0) ended.host.failBlockWritesFrom(c.fullFromWrite, FileFailure::diskFull);
  if (c.unreadable != nullptr) {
    ended.host.put(c.unreadable, std::string(200, 'x') + "\r\nSubject: beyond\r\n\x1a");
    ended.host.failRead(c.unreadable, 1, FileFailure::mediaError);
  }
  MemoryFiles& host = ended.host;
  std::function<bool()> when;
  if (c.endOnceWritten >= 0) {
    when = [&host, c] {
      std::optional<std::string> written = host.beingWritten("CATALOG");
      return written && static_cast<int>(written->size()) >= c.endOnceWritten;
    };
  }
  EndingKeyboard keyboard(when);
  keyboard.type("n\r").type("n\r").type(c.keys);
  if (c.then == EndCase::Then::ctrlBreak) keyboard.pressBreak();
  if (c.then == EndCase::Then::endRequest) keyboard.requestEnd();
  RecordedPrinter printer;
  FixedClock clock;
  Platform platform{ended.display, keyboard, ended.host, printer, clock};
  ended.outcome = runProgram(platform);
}

TEST(RunEndingEarly, LeavesTheEarlierCatalogAsItWasAndNothingOfTheNewOne) {
  Ended reference;
  using Then = EndCase::Then;
  runCase({"", "n", Then::nothing, -1, 0, nullptr, true, ""}, false, reference);
  const std::string newCatalog = reference.host.contents("CATALOG").value_or("");
  ASSERT_EQ(newCatalog.find("CATALOG"), std::string::npos) << "the report was read as a document";
  ASSERT_NE(newCatalog.find("DOC21   .TXT:entry 21\r\n\x1a"), std::string::npos);

  const EndCase cases[] = {
      {"an end request before the first block", "", Then::nothing, 0, 0, nullptr, false, "SIGTERM"},
      {"an end request in the middle of the pass", "", Then::nothing, 128, 0, nullptr, false, "SIGTERM"},
      {"a document that cannot be read", "", Then::nothing, -1, 0, "DOC15.TXT", false,
       "Disk Media Error in line 7100"},
      {"a full disk at an entry", "", Then::nothing, -1, 1, nullptr, false, "Disk full in line 7300"},
      // The last block is written by the close that follows the pass.
      {"a full disk at the close of the closing screen", "n", Then::nothing, -1, 3, nullptr, false,
       "Disk full in line 9000"},
      {"a full disk at the close before printing", "y\r", Then::nothing, -1, 3, nullptr, false,
       "Disk full in line 2390"},
      {"an end request at the print offer", "", Then::endRequest, -1, 0, nullptr, true, ""},
      {"a break at the printer prompt", "y", Then::ctrlBreak, -1, 0, nullptr, true, ""},
      {"printing declined", "n", Then::nothing, -1, 0, nullptr, true, ""},
      {"printing", "y\r", Then::nothing, -1, 0, nullptr, true, ""},
  };
  for (const EndCase& c : cases) {
    for (bool withEarlier : {false, true}) {
      SCOPED_TRACE(::testing::Message() << c.what
                                        << (withEarlier ? ", an earlier CATALOG" : ", no earlier CATALOG"));
      Ended ended;
      runCase(c, withEarlier, ended);
      std::vector<std::string> expectedEntries = reference.host.entries();
      if (!c.keptNew && !withEarlier) std::erase(expectedEntries, "CATALOG");
      EXPECT_EQ(ended.host.entries(), expectedEntries) << "nothing hidden is left";
      EXPECT_EQ(ended.outcome.catalogLeftAsItWas, !c.keptNew);
      if (c.keptNew) {
        EXPECT_EQ(ended.host.contents("CATALOG"), newCatalog);
        EXPECT_EQ(catalogLeftLine(ended.outcome, "SIGTERM"), "");
      } else {
        EXPECT_EQ(ended.host.contents("CATALOG"),
                  withEarlier ? std::optional<std::string>(earlierCatalog) : std::nullopt);
        EXPECT_EQ(catalogLeftLine(ended.outcome, "SIGTERM"),
                  "kolp: CATALOG left as it was: the run ended before the new catalog was complete (" +
                      std::string(c.why) + ")");
      }
    }
  }
}

// The host's files, noting when the named document is opened.
class OpenNoting : public HostFiles {
 public:
  OpenNoting(HostFiles& files, std::string noted) : files_(files), noted_(std::move(noted)) {}
  FileFailure openForReading(const ShortFileName& name, std::unique_ptr<HostFile>& file) override {
    if (hostName(name) == noted_) opened = true;
    return files_.openForReading(name, file);
  }
  FileFailure createForWriting(const ShortFileName& name, std::unique_ptr<HostFile>& file) override {
    return files_.createForWriting(name, file);
  }
  bool sameFile(const ShortFileName& written, const ShortFileName& open) override {
    return files_.sameFile(written, open);
  }
  bool opened = false;

 private:
  HostFiles& files_;
  std::string noted_;
};

// An end request that comes while the last document is read (a signal during the wait for
// its reader, which the Linux files answer by giving the document up, so that it reads as its
// bytes) ends the run before the catalog is complete, not at the print offer after it.
TEST(RunEndingEarly, AnEndRequestWhileTheLastDocumentIsReadLeavesTheEarlierCatalog) {
  Ended ended;
  putDirectory(ended.host);
  ended.host.put("CATALOG", earlierCatalog);
  OpenNoting files(ended.host, "DOC21.TXT");
  EndingKeyboard keyboard([&files] { return files.opened; });
  keyboard.type("n\r").type("n\r").type("n");
  RecordedPrinter printer;
  FixedClock clock;
  Platform platform{ended.display, keyboard, files, printer, clock};
  ended.outcome = runProgram(platform);
  EXPECT_EQ(ended.outcome.end, EndKind::breakEnd);
  EXPECT_TRUE(ended.outcome.catalogLeftAsItWas);
  EXPECT_EQ(ended.host.contents("CATALOG"), earlierCatalog);
}

// Without a request from the host, the line names the break.
TEST(RunEndingEarly, NamesABreakWhenNothingElseEndedTheRun) {
  RunOutcome outcome;
  outcome.end = EndKind::breakEnd;
  outcome.catalogLeftAsItWas = true;
  EXPECT_EQ(catalogLeftLine(outcome, ""),
            "kolp: CATALOG left as it was: the run ended before the new catalog was complete (a break)");
  // A batch run over a tree names its directory at the start, as its other lines do.
  EXPECT_EQ(catalogLeftLine(outcome, "SIGTERM", "kolp: letters/1986: "),
            "kolp: letters/1986: CATALOG left as it was: the run ended before the new catalog was "
            "complete (SIGTERM)");
  outcome.catalogLeftAsItWas = false;
  EXPECT_EQ(catalogLeftLine(outcome, "SIGHUP"), "");
}

// A run that ends before it starts the catalog (no DIRLIST, a break at the first question)
// never touched it: nothing to tell.
TEST(RunEndingEarly, SaysNothingWhenNoCatalogWasStarted) {
  for (bool listing : {false, true}) {
    SCOPED_TRACE(listing ? "a break at the first question" : "no DIRLIST");
    MemoryFiles host;
    host.put("CATALOG", earlierCatalog);
    if (listing) host.put("DIRLIST", "MEMO     TXT\r\n\x1a");
    ScriptedKeyboard keyboard;
    if (listing) keyboard.type("Y").pressBreak();
    else keyboard.type("n\r").type("n\r");
    RecordedDisplay display;
    RecordedPrinter printer;
    FixedClock clock;
    Platform platform{display, keyboard, host, printer, clock};
    RunOutcome outcome = runProgram(platform);
    EXPECT_FALSE(outcome.catalogLeftAsItWas);
    EXPECT_EQ(catalogLeftLine(outcome, ""), "");
    EXPECT_EQ(host.contents("CATALOG"), earlierCatalog);
  }
}

}  // namespace
}  // namespace kolp
