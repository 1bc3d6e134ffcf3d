// Whole runs of kolpent and the kolp it starts, in-process, over a directory that changes
// between them: each long name keeps its alias from run to run, and the DIRLIST beside a
// CATALOG is always the one that CATALOG was made from, also after a run that ended early.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "dos_names/long_name_column.h"
#include "driver/program_driver.h"
#include "kolpent/kolpent_host.h"
#include "kolpent/listing.h"
#include "platform/linux/files/linux_files.h"
#include "platform/linux/files/pending_listing.h"
#include "testing/fixed_clock.h"
#include "testing/recorded_display.h"
#include "testing/recorded_printer.h"
#include "testing/scripted_keyboard.h"
#include "testing/temp_directory.h"

namespace kolp {
namespace {

namespace fs = std::filesystem;

// What the host does to a run: asks it to end once the pass has opened `endAfterOpens`
// documents; finds the disk full at the `fullAtWrite`th block of the catalog; removes the new
// listing once the pass has opened `dropListingAfterOpens` documents.
struct Mishap {
  int endAfterOpens = -1;
  int fullAtWrite = -1;
  int dropListingAfterOpens = -1;
};

// A catalog written through the host's file, but for a full disk from one block on.
class FillingFile : public HostFile {
 public:
  FillingFile(std::unique_ptr<HostFile> file, int fullAt) : file_(std::move(file)), fullAt_(fullAt) {}
  FileFailure readBlocks(std::span<std::uint8_t> room, int& bytesRead) override { return file_->readBlocks(room, bytesRead); }
  FileFailure writeBlock(const Block& block) override {
    return ++writes_ >= fullAt_ ? FileFailure::diskFull : file_->writeBlock(block);
  }
  FileFailure keepUnderName() override { return file_->keepUnderName(); }
  bool sameFileAs(const HostFile& other) const override { return file_->sameFileAs(other); }

 private:
  std::unique_ptr<HostFile> file_;
  int fullAt_;
  int writes_ = 0;
};

// The directory's Linux files, with the mishap.
class MishapFiles : public HostFiles {
 public:
  MishapFiles(LinuxFiles& disk, const Mishap& mishap, std::function<void()> dropListing)
      : disk_(disk), mishap_(mishap), dropListing_(std::move(dropListing)) {}
  FileFailure openForReading(const ShortFileName& name, std::unique_ptr<HostFile>& file) override {
    if (hostName(name) != "DIRLIST" && hostName(name) != "CATALOG" && ++opens_ == mishap_.dropListingAfterOpens) {
      dropListing_();
    }
    return disk_.openForReading(name, file);
  }
  FileFailure createForWriting(const ShortFileName& name, std::unique_ptr<HostFile>& file) override {
    const FileFailure failure = disk_.createForWriting(name, file);
    if (failure == FileFailure::none && mishap_.fullAtWrite > 0) file = std::make_unique<FillingFile>(std::move(file), mishap_.fullAtWrite);
    return failure;
  }
  bool sameFile(const ShortFileName& written, const ShortFileName& open) override { return disk_.sameFile(written, open); }
  std::string failureReason() const override { return disk_.failureReason(); }
  bool endDue() const { return mishap_.endAfterOpens >= 0 && opens_ >= mishap_.endAfterOpens; }

 private:
  LinuxFiles& disk_;
  Mishap mishap_;
  std::function<void()> dropListing_;
  int opens_ = 0;
};

// A keyboard that answers both questions and the print offer no, and tells the program that
// the host asks it to end, as SIGTERM does, once the files say so.
class DecliningKeyboard : public ScriptedKeyboard {
 public:
  explicit DecliningKeyboard(const MishapFiles& files) : files_(files) { type("n\r").type("n\r").type("n"); }
  bool endRequested() override { return ScriptedKeyboard::endRequested() || files_.endDue(); }

 private:
  const MishapFiles& files_;
};

// `kolpent --batch DIRECTORY` and the run of kolp it starts there: the listing with the
// aliases of the DIRLIST it replaces, written beside it, and the whole program on it.
RunOutcome kolpentRun(const TempDirectory& dir, const Mishap& mishap = {}) {
  const ScannedDirectory scanned = scanDirectory(dir.str());
  const EarlierListing earlier = readEarlierListing(dir.str(), earlierListingLimit(scanned.entries.size()));
  EXPECT_EQ(earlier.note, std::nullopt);
  const std::string hidden = writeNewDirlist(dir.str(), dirlistBytes(scanned, earlier.aliases));
  PendingListing listing(dir.str(), hidden);
  LinuxFiles disk(dir.str());
  disk.readListingFrom(listing);
  MishapFiles files(disk, mishap, [&] { fs::remove(dir.path() / hidden); });
  DecliningKeyboard keyboard(files);
  RecordedDisplay display;
  RecordedPrinter printer;
  FixedClock clock;
  Platform platform{display, keyboard, files, printer, clock};
  return runProgram(platform);
}

// Each document says which file it is.
void putDocument(const TempDirectory& dir, const std::string& name) {
  writeFile(dir.path() / name, "Subject: the file " + name + "\r\n\x1a");
}

// The lines of a PC text file up to its Ctrl-Z.
std::vector<std::string> textLines(const std::string& bytes) {
  std::vector<std::string> lines;
  const std::string text = bytes.substr(0, bytes.find('\x1a'));
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = text.find("\r\n", start);
    lines.push_back(text.substr(start, end - start));
    start = end == std::string::npos ? text.size() : end + 2;
  }
  return lines;
}

// The DOS name in the first 12 columns of a listing line or a catalog entry, "NAME.EXT".
std::string dosNameAt(const std::string& line) {
  DosColumns columns = noDosColumns;
  std::copy_n(line.begin(), std::min(line.size(), columns.size()), columns.begin());
  if (line.size() > 8 && line[8] == '.') columns[8] = ' ';  // a catalog entry's dot
  return dosNameIn(columns).text();
}

// The file each DOS name of DIRLIST leads to: the long name on its line, or the name itself.
std::map<std::string, std::string> filesOfDirlist(const TempDirectory& dir) {
  std::map<std::string, std::string> files;
  for (const std::string& line : textLines(readFile(dir.path() / "DIRLIST"))) {
    if (line.empty() || line[0] == ' ' || line[0] == '.') continue;
    const std::optional<std::string_view> longName = longNameOnLine(line);
    const bool added = files.emplace(dosNameAt(line), longName ? std::string(*longName) : dosNameAt(line)).second;
    EXPECT_TRUE(added) << "two lines under " << dosNameAt(line);
  }
  return files;
}

// The catalog's entries: the DOS name each is under, and the file its description names.
std::map<std::string, std::string> entriesOfCatalog(const TempDirectory& dir) {
  std::map<std::string, std::string> entries;
  for (const std::string& line : textLines(readFile(dir.path() / "CATALOG"))) {
    if (line.size() < 13 || line[12] != ':') continue;
    entries.emplace(dosNameAt(line), line.substr(std::string("xxxxxxxx.xxx:the file ").size()));
  }
  return entries;
}

// `grep ALIAS DIRLIST` finds, for each entry of the catalog, the file it was made from.
void expectPairAgrees(const TempDirectory& dir, const std::string& when) {
  const std::map<std::string, std::string> files = filesOfDirlist(dir);
  const std::map<std::string, std::string> entries = entriesOfCatalog(dir);
  EXPECT_FALSE(entries.empty()) << when;
  for (const auto& [alias, file] : entries) {
    const auto listed = files.find(alias);
    ASSERT_NE(listed, files.end()) << when << ": " << alias << " is not in DIRLIST";
    EXPECT_EQ(listed->second, file) << when << ": " << alias;
  }
}

// The names that begin with a dot: nothing hidden is ever left.
std::vector<std::string> hiddenEntries(const TempDirectory& dir) {
  std::vector<std::string> hidden;
  for (const auto& entry : fs::directory_iterator(dir.path())) {
    if (entry.path().filename().string()[0] == '.') hidden.push_back(entry.path().filename());
  }
  return hidden;
}

// Each DOS name of `before` that still leads to the same file in `after` under the same name.
void expectKept(const std::map<std::string, std::string>& before, const std::map<std::string, std::string>& after,
                const std::vector<std::string>& gone, const std::string& when) {
  for (const auto& [alias, file] : before) {
    if (std::find(gone.begin(), gone.end(), file) != gone.end()) continue;
    const auto now = after.find(alias);
    EXPECT_TRUE(now != after.end() && now->second == file) << when << ": " << alias << " was " << file;
  }
}

TEST(KolpentAndKolp, KeepEachAliasAsFilesAreAddedRemovedAndRenamed) {
  TempDirectory dir{"kolpent-runs"};
  for (const char* name : {"report number 0.txt", "report number 1.txt", "report number 2.txt", "MEMO.TXT"}) {
    putDocument(dir, name);
  }
  ASSERT_EQ(kolpentRun(dir).end, EndKind::normal);
  expectPairAgrees(dir, "the first run");
  EXPECT_EQ(entriesOfCatalog(dir),
            (std::map<std::string, std::string>{{"MEMO.TXT", "MEMO.TXT"},
                                                {"REPORT~1.TXT", "report number 0.txt"},
                                                {"REPORT~2.TXT", "report number 1.txt"},
                                                {"REPORT~3.TXT", "report number 2.txt"}}));

  struct Step {
    const char* what;
    std::function<void()> change;
    std::vector<std::string> gone;
    std::map<std::string, std::string> added;  // the new entries of the catalog
  };
  const Step steps[] = {
      // Sorted between the others, it would take REPORT~2 from the next name if aliases were
      // numbered anew.
      {"a file added", [&] { putDocument(dir, "report number 00.txt"); }, {}, {{"REPORT~4.TXT", "report number 00.txt"}}},
      {"a file removed", [&] { fs::remove(dir.path() / "report number 1.txt"); }, {"report number 1.txt"}, {}},
      // A new name: it gets the first alias that is free, the one the removed file had.
      {"a file renamed",
       [&] {
         fs::rename(dir.path() / "report number 2.txt", dir.path() / "report number two.txt");
         putDocument(dir, "report number two.txt");  // which now says so
       },
       {"report number 2.txt"},
       {{"REPORT~2.TXT", "report number two.txt"}}},
  };
  for (const Step& step : steps) {
    const std::map<std::string, std::string> dirlistBefore = filesOfDirlist(dir);
    const std::map<std::string, std::string> catalogBefore = entriesOfCatalog(dir);
    step.change();
    ASSERT_EQ(kolpentRun(dir).end, EndKind::normal) << step.what;
    expectPairAgrees(dir, step.what);
    expectKept(dirlistBefore, filesOfDirlist(dir), step.gone, step.what);
    // The catalog is the earlier one without the entries of the files gone, with the new ones.
    std::map<std::string, std::string> expected = step.added;
    for (const auto& [alias, file] : catalogBefore) {
      if (std::find(step.gone.begin(), step.gone.end(), file) == step.gone.end()) expected.emplace(alias, file);
    }
    EXPECT_EQ(entriesOfCatalog(dir), expected) << step.what;
    EXPECT_EQ(hiddenEntries(dir), std::vector<std::string>{}) << step.what;
  }
}

TEST(KolpentAndKolp, LeaveTheEarlierDirlistWithTheEarlierCatalogWhenTheRunEndsEarly) {
  struct Case {
    const char* what;
    Mishap mishap;
    EndKind end;
    const char* report;  // the fatal report, and the host's reason
    const char* reason;
  };
  const Case cases[] = {
      {"an end request in the pass", {2, -1, -1}, EndKind::breakEnd, "", ""},
      {"a full disk in the pass", {-1, 2, -1}, EndKind::fatal, "Disk full in line 7300", ""},
      // DIRLIST cannot be given its new file, so CATALOG is not replaced either.
      {"the new listing removed meanwhile", {-1, -1, 2}, EndKind::fatal, "Too many files in line 9000",
       "cannot replace DIRLIST: No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDirectory dir{"kolpent-runs"};
    for (int i = 0; i < 30; ++i) putDocument(dir, "letter to the club " + std::to_string(i) + ".txt");
    ASSERT_EQ(kolpentRun(dir).end, EndKind::normal);
    const std::string dirlist = readFile(dir.path() / "DIRLIST");
    const std::string catalog = readFile(dir.path() / "CATALOG");

    putDocument(dir, "letter to the club 1a.txt");
    fs::remove(dir.path() / "letter to the club 2.txt");
    const RunOutcome ended = kolpentRun(dir, c.mishap);
    EXPECT_EQ(ended.end, c.end);
    EXPECT_EQ(ended.fatalReport, c.report);
    if (*c.reason != '\0') {
      EXPECT_EQ(ended.hostReason, c.reason);
    }
    EXPECT_TRUE(ended.catalogLeftAsItWas);
    EXPECT_EQ(readFile(dir.path() / "DIRLIST"), dirlist);
    EXPECT_EQ(readFile(dir.path() / "CATALOG"), catalog);
    EXPECT_EQ(hiddenEntries(dir), std::vector<std::string>{});
    expectPairAgrees(dir, "after the early end");

    // The next run makes the new pair, with the aliases the earlier listing gave.
    const std::map<std::string, std::string> before = filesOfDirlist(dir);
    ASSERT_EQ(kolpentRun(dir).end, EndKind::normal);
    expectPairAgrees(dir, "the run after");
    expectKept(before, filesOfDirlist(dir), {"letter to the club 2.txt"}, "the run after");
    EXPECT_NE(readFile(dir.path() / "DIRLIST"), dirlist);
  }
}

// kolp run alone, on a DIRLIST made by DOS, reads and keeps it as it always has; so does a
// run given a new listing, once it is in place.
TEST(KolpentAndKolp, LeaveADirlistMadeByDosToKolpAlone) {
  TempDirectory dir{"kolpent-runs"};
  putDocument(dir, "MEMO.TXT");
  const std::string dosMade = " Volume in drive C has no label\r\nMEMO     TXT       30   4-22-88  10:00a\r\n\x1a";
  writeFile(dir.path() / "DIRLIST", dosMade);
  LinuxFiles disk(dir.str());
  MishapFiles files(disk, {}, [] {});
  DecliningKeyboard keyboard(files);
  RecordedDisplay display;
  RecordedPrinter printer;
  FixedClock clock;
  Platform platform{display, keyboard, files, printer, clock};
  ASSERT_EQ(runProgram(platform).end, EndKind::normal);
  EXPECT_EQ(readFile(dir.path() / "DIRLIST"), dosMade);
  EXPECT_EQ(entriesOfCatalog(dir), (std::map<std::string, std::string>{{"MEMO.TXT", "MEMO.TXT"}}));

  // kolpent after it: nothing to keep from a listing without long names.
  putDocument(dir, "report number 0.txt");
  ASSERT_EQ(kolpentRun(dir).end, EndKind::normal);
  EXPECT_EQ(filesOfDirlist(dir), (std::map<std::string, std::string>{{"CATALOG", "CATALOG"},
                                                                      {"DIRLIST", "DIRLIST"},
                                                                      {"MEMO.TXT", "MEMO.TXT"},
                                                                      {"REPORT~1.TXT", "report number 0.txt"}}));
}

}  // namespace
}  // namespace kolp
