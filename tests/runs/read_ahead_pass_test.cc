// Whole index passes and runs on the Linux files read ahead, against the same passes reading
// one document after the other, also while the documents change under the read-ahead.

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/pass_files.h"
#include "driver/program_driver.h"
#include "base/program_state.h"
#include "testing/numbered.h"
#include "testing/process_entries.h"
#include "testing/index_pass_harness.h"
#include "indexer/listing_reader.h"
#include "testing/fixed_clock.h"
#include "testing/recorded_display.h"
#include "testing/recorded_printer.h"
#include "testing/scripted_keyboard.h"
#include "testing/settled_files.h"
#include "testing/temp_directory.h"
#include "testing/test_runtime.h"
#include "platform/linux/files/linux_files.h"
#include "platform/linux/read_ahead/read_ahead_files.h"
#include "runtime/end/program_end.h"
#include "runtime/runtime.h"

namespace kolp {
namespace {

namespace fs = std::filesystem;

// The descriptors this process has open and its threads, as /proc/self shows them.
struct ProcessState {
  int descriptors = processEntries("fd");
  int threads = processEntries("task");
};

// The Linux files passed through unchanged, for a test to watch or change what goes on.
class ForwardingFiles : public VersionedFiles {
 public:
  explicit ForwardingFiles(VersionedFiles& inner) : inner_(inner) {}
  FileFailure openForReading(const ShortFileName& name, std::unique_ptr<HostFile>& file) override {
    return inner_.openForReading(name, file);
  }
  FileFailure openWithChunk(const ShortFileName& name, OpenedFile& opened) override {
    return inner_.openWithChunk(name, opened);
  }
  FileFailure createForWriting(const ShortFileName& name, std::unique_ptr<HostFile>& file) override {
    return inner_.createForWriting(name, file);
  }
  bool sameFile(const ShortFileName& written, const ShortFileName& open) override {
    return inner_.sameFile(written, open);
  }
  std::string failureReason() const override { return inner_.failureReason(); }
  std::optional<StartedOpen> startOpen(const ShortFileName& name) override { return inner_.startOpen(name); }
  std::optional<ReadyDocument> finishOpen(StartedOpen started) override {
    return inner_.finishOpen(std::move(started));
  }
  void letDescriptorGo(ReadyDocument& ready) override { inner_.letDescriptorGo(ready); }
  std::optional<FileVersion> versionOf(const ShortFileName& name) override { return inner_.versionOf(name); }

 private:
  VersionedFiles& inner_;
};

// How the files of a pass are read: one document after the other, or read ahead with these
// settings, the Linux files wrapped by a test's own when it gives a wrapper, on the clock it
// gives.
struct Reading {
  std::optional<ReadAheadSettings> readAhead;
  std::function<std::unique_ptr<VersionedFiles>(VersionedFiles&)> watch;
  ReadAheadFiles::Clock clock = [] { return std::chrono::steady_clock::now(); };
};

const Reading sequential{std::nullopt, nullptr};
const Reading programsOwn{readAheadSettings(nullptr), nullptr};
// A window of a few documents, so that it goes round many times in a small directory.
const Reading narrowWindow{ReadAheadSettings{3, 6, 2}, nullptr};

// How old the documents the workers read are when the pass takes them: young, on a clock that
// stands still, or older than a snapshot may be, on one that moves on 200 ms at every look.
enum class Age { young, old };

ReadAheadFiles::Clock clockOf(Age age) {
  if (age == Age::young) return [] { return std::chrono::steady_clock::time_point{}; };
  auto looks = std::make_shared<std::atomic<int>>(0);
  return [looks] { return std::chrono::steady_clock::time_point{} + std::chrono::milliseconds(200) * ++*looks; };
}

const char* nameOf(Age age) { return age == Age::young ? "taken young" : "taken old"; }

// The files of a pass as the program composes them, the Linux files wrapped by the test's own
// when the reading gives a wrapper.
PassFilesSettings settingsFor(const std::string& directory, const Reading& reading) {
  PassFilesSettings settings;
  settings.directory = directory;
  settings.readAhead = reading.readAhead;
  settings.around = reading.watch;
  settings.clock = reading.clock;
  return settings;
}

// What a pass leaves: CATALOG's bytes and the two counts on the screen.
struct PassOutcome {
  std::string catalog;
  std::string linesRow;
  std::string filesRow;
  bool operator==(const PassOutcome&) const = default;
};

std::ostream& operator<<(std::ostream& out, const PassOutcome& outcome) {
  return out << outcome.linesRow << " / " << outcome.filesRow << "\n" << outcome.catalog;
}

// A keyboard that takes its time over the end request the pass checks for at every listing
// line, so that the pass goes no faster than the workers read; before the first line it
// waits for what the test gives it to wait for.
class PacedKeyboard : public ScriptedKeyboard {
 public:
  PacedKeyboard(std::chrono::microseconds pause, std::function<void()> beforeFirstLine)
      : pause_(pause), beforeFirstLine_(std::move(beforeFirstLine)) {}
  bool endRequested() override {
    if (beforeFirstLine_) std::exchange(beforeFirstLine_, nullptr)();
    if (pause_.count() > 0) std::this_thread::sleep_for(pause_);
    return ScriptedKeyboard::endRequested();
  }

 private:
  std::chrono::microseconds pause_;
  std::function<void()> beforeFirstLine_;
};

// The searches made ahead that the pass took, counted.
class CountedSearches : public SearchesAhead {
 public:
  explicit CountedSearches(SearchesAhead* inner) : inner_(inner) {}
  const ChunkSearch* searchOf(std::size_t position) override {
    const ChunkSearch* search = inner_ != nullptr ? inner_->searchOf(position) : nullptr;
    if (search != nullptr) ++taken;
    return search;
  }
  int taken = 0;

 private:
  SearchesAhead* inner_;
};

// `searchesTaken`, when given, is set to the number of searches the workers made that the
// pass took.
PassOutcome runPassIn(const std::string& directory, const Reading& reading,
                      std::chrono::microseconds pauseEachLine = std::chrono::microseconds(0),
                      std::function<void()> beforeFirstLine = nullptr, int* searchesTaken = nullptr) {
  PassFiles disk(settingsFor(directory, reading));
  PacedKeyboard keyboard(pauseEachLine, std::move(beforeFirstLine));
  RuntimeOn run(disk.files(), keyboard);
  CountedSearches searches(disk.searches());
  runIndexPass(run.state, run.rt, &searches);
  if (searchesTaken != nullptr) *searchesTaken = searches.taken;
  run.files.closeAll();
  run.console.flush();
  return {readFile(directory + "/CATALOG"), run.display.rowText(5), run.display.rowText(7)};
}

// A directory made at random from every kind of listing line and document the tests know:
// letters of word processors and PDFs, memos, comment lines, WordStar soft line ends, UTF-8 texts and lines ended by a line feed, keywords past the twentieth line, documents
// longer than the 4 KiB read ahead (whose twenty lines reach past it), of exactly 4096 and
// 4097 bytes, empty ones, programs and batch files, subdirectories, names not there, names
// spelt on disk in other letter case and one spelt twice, links inside and outside the
// directory, a pipe, the report and the listing themselves, the alias of a long name,
// header, dot, summary, short and odd listing lines, and names listed twice.
class GeneratedDirectory {
 public:
  GeneratedDirectory(const TempDirectory& dir, unsigned seed) : dir_(dir), random_(seed) {
    listing_ = "\r\n Volume in drive C is MADE\r\n Directory of  C:\\MADE\r\n\r\n"
               ".            <DIR>      4-22-88  10:00a\r\n"
               "..           <DIR>      4-22-88  10:00a\r\n";
    int count = 40 + static_cast<int>(random_() % 120);
    for (int i = 0; i < count; ++i) addOne(i);
    listing_ += numbered("       ", count) + " File(s)  81234944 bytes free\r\n";
    if (random_() % 2 == 0) listing_ += "\x1a";
    writeFile(dir_ / "DIRLIST", listing_);
    if (random_() % 3 == 0) writeFile(dir_ / "CATALOG", "an old catalog\r\n\x1a");
    letTheFilesSettle();
  }

 private:
  std::string line(const std::string& name, const std::string& extension) {
    char text[64];
    std::snprintf(text, sizeof text, "%-8s %-3s %9u  4-22-88  10:00a", name.c_str(), extension.c_str(),
                  static_cast<unsigned>(random_() % 90000));
    return std::string(text) + "\r\n";
  }
  std::string words(int count) {
    static const char* pool[] = {"quarterly", "figures", "garden", "club", "printer", "memo", "draft"};
    std::string text;
    for (int k = 0; k < count; ++k) text += std::string(k ? " " : "") + pool[random_() % 7];
    return text;
  }
  std::string document() {
    std::string text;
    int lines = 1 + static_cast<int>(random_() % 30);
    int width = random_() % 4 == 0 ? 250 : 60;  // twenty lines of 250 reach past 4 KiB
    for (int n = 1; n <= lines; ++n) {
      switch (random_() % 11) {
        case 0: text += "Subject: " + words(3) + "\r\n"; break;
        case 5: text += "Subject: R\xc3\xa9union du comit\xc3\xa9 \xe2\x80\x94 " + words(2) + "\n"; break;  // UTF-8
        case 6: text += words(4) + "\n"; break;  // a line written on Linux
        case 1: text += "SUBJECT: " + words(2) + " Subject: no\r\n"; break;
        case 2: text += ".." + words(4) + "\r\n"; break;
        case 3: text += words(5) + "\x8d\n" + words(3) + "\r\n"; break;
        case 4: text += std::string(static_cast<std::size_t>(width), 'x') + "\r\n"; break;
        default: text += words(6) + "\r\n"; break;
      }
    }
    if (random_() % 2 == 0) text += "\x1a";
    return text;
  }
  std::string name(int i) { return numbered("D", i); }

  void addOne(int i) {
    const std::string base = name(i);
    switch (random_() % 22) {
      case 0: case 1: case 2: case 3: case 4: case 5:
        writeFile(dir_ / (base + ".TXT"), document());
        listing_ += line(base, "TXT");
        break;
      case 6:
        writeFile(dir_ / (base + ".txt"), document());  // in small letters on disk
        listing_ += line(base, "TXT");
        break;
      case 7:
        writeFile(dir_ / ("d" + base.substr(1) + ".Txt"), document());  // in mixed case
        writeFile(dir_ / (base + ".txt"), "Subject: the spelling in small letters\r\n");
        listing_ += line(base, "TXT");
        break;
      case 8: {
        std::string sized(random_() % 2 == 0 ? 4096 : 4097, 'y');
        sized.replace(0, 20, "Subject: sized file\r\n");
        writeFile(dir_ / (base + ".DOC"), sized);
        listing_ += line(base, "DOC");
        break;
      }
      case 9: {
        static const char* excluded[] = {"EXE", "COM", "BAT", "DAT", "C"};
        std::string extension = excluded[random_() % 5];
        writeFile(dir_ / (base + "." + extension), "Subject: never searched\r\n");
        listing_ += line(base, extension);
        break;
      }
      case 10:
        fs::create_directory(dir_ / base);
        listing_ += base + std::string(13 - base.size(), ' ') + "<DIR>      4-22-88  10:00a\r\n";
        break;
      case 11: listing_ += line(base, "TXT"); break;  // not there
      case 12:
        writeFile(dir_ / (base + ".TXT"), document());
        fs::create_symlink(base + ".TXT", dir_ / (base + ".LNK"));
        listing_ += line(base, "LNK");
        break;
      case 13:
        fs::create_symlink("/etc/hostname", dir_ / (base + ".OUT"));
        listing_ += line(base, "OUT");
        break;
      case 14:
        ::mkfifo((dir_ / (base + ".FIF")).c_str(), 0600);
        listing_ += line(base, "FIF");
        break;
      case 15: listing_ += line("CATALOG", ""); break;
      case 16: listing_ += line("DIRLIST", ""); break;
      case 17:
        writeFile(dir_ / ("Long report number " + base + ".text"), document());
        listing_ += line(numbered("LONGRE~", 1 + random_() % 2), "TEX");
        break;
      case 18:
        writeFile(dir_ / base, random_() % 2 == 0 ? "" : document());  // no extension, maybe empty
        listing_ += line(base, "");
        break;
      case 19: {
        static const char* odd[] = {"", " header line\r\n", "  \r\n", "AB\r\n", "\tTAB     TXT\r\n",
                                    "LPT1:    TXT\r\n", "MEMO\r\n", "  summary\r\n"};
        std::string text = odd[random_() % 8];
        listing_ += text.empty() ? "\r\n" : text;
        break;
      }
      case 20: {
        // A letter of a word processor, a PDF, or a text saved by Windows, read as its text.
        static const char* letters[] = {"subject.odt", "late.docx", "title.pdf", "several.pdf", "excluded.docx"};
        const unsigned pick = random_() % 7;
        if (pick < 5) {
          fs::copy_file(fs::path(KOLP_DOCUMENTS_TESTDATA) / letters[pick], dir_ / (base + ".DOC"));
        } else {
          writeFile(dir_ / (base + ".DOC"), pick == 5 ? std::string("\xff\xfe.\0.\0u\0\r\0\n\0", 12)
                                                      : "\xef\xbb\xbf..Notepad memo\r\n");
        }
        listing_ += line(base, "DOC");
        break;
      }
      default:
        // A name listed once more, later than its first listing.
        if (i > 0) listing_ += line(name(static_cast<int>(random_() % static_cast<unsigned>(i))), "TXT");
        break;
    }
  }

  const TempDirectory& dir_;
  std::mt19937 random_;
  std::string listing_;
};

TEST(ReadAheadPass, CatalogIsByteForByteTheSequentialOnesOverManyGeneratedDirectories) {
  int searched = 0;
  int searchedInAll = 0;
  for (unsigned seed = 1; seed <= 40; ++seed) {
    TempDirectory dir{"kolp-read-ahead-pass"};
    GeneratedDirectory made(dir, seed);
    PassOutcome alone = runPassIn(dir.str(), sequential);
    // The catalog each pass writes replaces the last one; the listing may name it.
    EXPECT_EQ(runPassIn(dir.str(), programsOwn, {}, nullptr, &searched), alone) << "seed " << seed;
    searchedInAll += searched;
    EXPECT_EQ(runPassIn(dir.str(), narrowWindow, {}, nullptr, &searched), alone) << "seed " << seed;
    searchedInAll += searched;
    EXPECT_NE(alone.catalog.find(".TXT:"), std::string::npos) << "seed " << seed;
  }
  // Most documents are searched ahead of the pass; the pass reads the others itself.
  EXPECT_GT(searchedInAll, 200);
}

// The workers' opens, watched: notes the names the workers are given and the order in which
// their reads finish, and may hold the read of every eighth memo back for a while, so that the
// reads of the memos after it finish first.
class WatchedReader : public ForwardingFiles {
 public:
  WatchedReader(VersionedFiles& inner, bool holdBack) : ForwardingFiles(inner), holdBack_(holdBack) {}
  std::optional<StartedOpen> startOpen(const ShortFileName& name) override {
    {
      std::lock_guard<std::mutex> lock(mutex);
      given.push_back(std::string(name.columns.begin(), name.columns.end()));
    }
    return ForwardingFiles::startOpen(name);
  }
  std::optional<ReadyDocument> finishOpen(StartedOpen started) override {
    if (holdBack_ && std::stoi(started.entry.substr(4)) % 8 == 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }
    std::string entry = started.entry;
    std::optional<ReadyDocument> ready = ForwardingFiles::finishOpen(std::move(started));
    std::lock_guard<std::mutex> lock(mutex);
    finished.push_back(entry);
    return ready;
  }

  static Reading around(ReadAheadSettings settings, bool holdBack) {
    std::lock_guard<std::mutex> lock(mutex);
    given.clear();
    finished.clear();
    return {settings, [holdBack](VersionedFiles& inner) { return std::make_unique<WatchedReader>(inner, holdBack); }};
  }

  static std::mutex mutex;
  static std::vector<std::string> given;
  static std::vector<std::string> finished;

 private:
  bool holdBack_;
};

std::mutex WatchedReader::mutex;
std::vector<std::string> WatchedReader::given;
std::vector<std::string> WatchedReader::finished;

TEST(ReadAheadPass, TheCatalogKeepsTheListingsOrderWhenReadsFinishInAnotherOrder) {
  TempDirectory dir{"kolp-read-ahead-pass"};
  std::string listing;
  std::vector<std::string> listed;
  for (int i = 0; i < 120; ++i) {
    std::string name = numbered("MEMO", i);
    writeFile(dir / (name + ".TXT"), numbered("Subject: memo number ", i) + "\r\n");
    listing += name + std::string(9 - name.size(), ' ') + "TXT\r\n";
    listed.push_back(name + ".TXT");
  }
  writeFile(dir / "DIRLIST", listing);
  letTheFilesSettle();
  PassOutcome alone = runPassIn(dir.str(), sequential);
  Reading heldBack = WatchedReader::around(ReadAheadSettings{6, 24, 2}, true);
  EXPECT_EQ(runPassIn(dir.str(), heldBack, std::chrono::microseconds(500)), alone);
  EXPECT_NE(WatchedReader::finished, listed) << "the reads finished in the listing's order";
  EXPECT_GT(WatchedReader::finished.size(), 100u) << "few documents were read ahead";
}

// The pass opens every listed name and reads its first block before its extension test, so the
// files it passes over by their extension are read ahead like the rest, and still never searched.
TEST(ReadAheadPass, ReadsAheadTheFilesPassedOverByTheirExtensionAndStillNeverSearchesThem) {
  TempDirectory dir{"kolp-read-ahead-pass"};
  std::string listing;
  std::vector<std::string> listed;
  for (const char* extension : {"EXE", "COM", "DCT", "OVR", "DAT", "DTA", "BAT", "DEF", "NDX", "BAS", "C", "SAV", "TXT"}) {
    for (int i = 0; i < 3; ++i) {
      std::string name = numbered("F", i) + extension;
      writeFile(dir / (name + "." + extension), "Subject: " + name + "\r\n");
      std::string columns = extension + std::string(3 - std::string(extension).size(), ' ');
      listing += name + std::string(9 - name.size(), ' ') + columns + "       24   4-22-88  10:00a\r\n";
      listed.push_back(name + std::string(8 - name.size(), ' ') + columns);
    }
  }
  writeFile(dir / "DIRLIST", listing);
  letTheFilesSettle();
  Reading watched = WatchedReader::around(ReadAheadSettings{2, 8, 2}, false);
  PassOutcome ahead = runPassIn(dir.str(), watched, std::chrono::microseconds(500));
  EXPECT_EQ(ahead, runPassIn(dir.str(), sequential));
  for (const char* searched : {"F0TXT   .TXT", "F1TXT   .TXT", "F2TXT   .TXT"}) {
    EXPECT_NE(ahead.catalog.find(searched), std::string::npos) << searched;
  }
  EXPECT_EQ(ahead.catalog.find("EXE   .EXE"), std::string::npos);
  // The workers are given listed names only, and the passed-over ones among them; a document
  // the pass reaches before any worker has started on it (the first, often, on a slow build)
  // it opens itself.
  std::sort(listed.begin(), listed.end());
  std::sort(WatchedReader::given.begin(), WatchedReader::given.end());
  EXPECT_TRUE(std::includes(listed.begin(), listed.end(), WatchedReader::given.begin(), WatchedReader::given.end()));
  auto passedOver = std::count_if(WatchedReader::given.begin(), WatchedReader::given.end(),
                                  [](const std::string& name) { return name.substr(8) != "TXT"; });
  EXPECT_GT(passedOver, 18) << "of the 36 names passed over by their extension";
}

TEST(ReadAheadPass, LeavesNoDescriptorOpenAndNoWorkerRunningAfterThePass) {
  TempDirectory dir{"kolp-read-ahead-pass"};
  GeneratedDirectory made(dir, 7);
  ProcessState before;
  runPassIn(dir.str(), programsOwn);
  runPassIn(dir.str(), narrowWindow);
  ProcessState after;
  EXPECT_EQ(after.descriptors, before.descriptors);
  EXPECT_EQ(after.threads, before.threads);
}

// Asks the program to end (as SIGTERM does) once the pass has made this many checks for an
// end request, one each listing line; the dialogue is answered first.
class EndingKeyboard : public ScriptedKeyboard {
 public:
  explicit EndingKeyboard(int checks) : checksLeft_(checks) { type("n\r").type("n\r").type("n"); }
  bool endRequested() override { return --checksLeft_ <= 0 || ScriptedKeyboard::endRequested(); }

 private:
  int checksLeft_;
};

struct EndedRun {
  int exitStatus = -1;
  std::string linesRow;
  std::string catalog;
};

EndedRun runProgramIn(const std::string& directory, const Reading& reading, int checksBeforeEnd) {
  PassFiles disk(settingsFor(directory, reading));
  RecordedDisplay display;
  EndingKeyboard keyboard(checksBeforeEnd);
  RecordedPrinter printer;
  FixedClock clock{{4, 22, 1988}};
  Platform platform{display, keyboard, disk.files(), printer, clock};
  EndedRun outcome;
  ProgramState state;
  outcome.exitStatus = exitStatusOf(runProgram(platform, state, disk.searches()));
  outcome.linesRow = display.rowText(5);
  outcome.catalog = readFile(directory + "/CATALOG");
  return outcome;
}

TEST(ReadAheadPass, AnEndRequestEndsThePassAtTheSameLineAndStopsTheWorkers) {
  TempDirectory dir{"kolp-read-ahead-pass"};
  std::string listing;
  for (int i = 0; i < 3000; ++i) {
    std::string name = numbered("D", i);
    writeFile(dir / (name + ".TXT"), numbered("Subject: document ", i) + "\r\n" +
                                         std::string(static_cast<std::size_t>(i % 7) * 1000, 'z'));
    listing += name + std::string(9 - name.size(), ' ') + "TXT\r\n";
  }
  writeFile(dir / "DIRLIST", listing);
  letTheFilesSettle();
  ProcessState before;
  EndedRun alone = runProgramIn(dir.str(), sequential, 1500);
  EndedRun ahead = runProgramIn(dir.str(), programsOwn, 1500);
  ProcessState after;
  EXPECT_EQ(ahead.exitStatus, alone.exitStatus);
  EXPECT_EQ(ahead.linesRow, alone.linesRow);
  EXPECT_NE(alone.linesRow.find("Directory File Lines Processed"), std::string::npos);
  EXPECT_EQ(ahead.catalog, alone.catalog);
  EXPECT_LT(ahead.catalog.size(), 3000u * 40) << "the pass did not end early";
  EXPECT_EQ(after.descriptors, before.descriptors);
  EXPECT_EQ(after.threads, before.threads);
}

// Changes the directory while a pass runs: the change given for an entry is made on the
// worker right after it has read that entry's document, before the pass can take it. Notes the
// names the pass opens itself and those it looks up again, and may hold the creation of the
// report back.
class ChangingFiles : public ForwardingFiles {
 public:
  struct Log {
    std::map<std::string, std::function<void()>> afterRead;  // by entry, each made once
    std::function<void()> beforeCreate;     // on the pass, before the report is created
    std::mutex mutex;
    std::vector<std::string> changed;       // the entries changed, once read ahead
    std::vector<std::string> openedByPass;  // the names the pass opened itself
    std::vector<std::string> lookedUp;      // the names whose version the pass looked up
    std::vector<std::string> finished;      // the entries the workers made ready or found missing
  };
  ChangingFiles(VersionedFiles& inner, Log& log) : ForwardingFiles(inner), log_(log) {}

  // How the tests read their directory: the documents taken young or old.
  static Reading reading(Log& log, Age age) {
    return {ReadAheadSettings{2, 8, 4},
            [&log](VersionedFiles& inner) { return std::make_unique<ChangingFiles>(inner, log); }, clockOf(age)};
  }

  std::optional<FileVersion> versionOf(const ShortFileName& name) override {
    {
      std::lock_guard<std::mutex> lock(log_.mutex);
      log_.lookedUp.push_back(hostName(name));
    }
    return ForwardingFiles::versionOf(name);
  }

  FileFailure createForWriting(const ShortFileName& name, std::unique_ptr<HostFile>& file) override {
    if (log_.beforeCreate) log_.beforeCreate();
    return ForwardingFiles::createForWriting(name, file);
  }

  FileFailure openForReading(const ShortFileName& name, std::unique_ptr<HostFile>& file) override {
    {
      std::lock_guard<std::mutex> lock(log_.mutex);
      log_.openedByPass.push_back(hostName(name));
    }
    return ForwardingFiles::openForReading(name, file);
  }
  std::optional<ReadyDocument> finishOpen(StartedOpen started) override {
    std::string entry = started.entry;
    std::optional<ReadyDocument> ready = ForwardingFiles::finishOpen(std::move(started));
    std::lock_guard<std::mutex> lock(log_.mutex);
    if (auto change = log_.afterRead.find(entry); ready && change != log_.afterRead.end()) {
      change->second();
      log_.afterRead.erase(change);
      log_.changed.push_back(entry);
    }
    log_.finished.push_back(entry);
    return ready;
  }

 private:
  Log& log_;
};

// Waits, five seconds at most, until what the log shows holds.
template <typename Condition>
void waitOnLog(ChangingFiles::Log& log, Condition holds) {
  for (int tries = 0; tries < 50000; ++tries) {
    {
      std::lock_guard<std::mutex> lock(log.mutex);
      if (holds()) return;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
}

// Waits until the workers have read and changed the entry.
void waitUntilChanged(ChangingFiles::Log& log, const std::string& entry) {
  waitOnLog(log, [&] { return std::count(log.changed.begin(), log.changed.end(), entry) > 0; });
}

// For the pass to wait on before its first listing line, until the workers have finished with
// that many entries, so that a loaded machine cannot make the pass overtake them.
std::function<void()> untilFinished(ChangingFiles::Log& log, std::size_t entries) {
  return [&log, entries] { waitOnLog(log, [&] { return log.finished.size() >= entries; }); };
}

// A document that is longer than its first chunk: the description at its head lies in the
// first chunk, the one at its tail after it, and both name the version.
std::string twoPartDocument(const std::string& head, const std::string& tail) {
  return "Subject: " + head + "\r\n" + std::string(4200, 'f') + "\r\nSubject: " + tail + "\r\n";
}

// How many times the name is in the list.
long timesIn(const std::vector<std::string>& names, const std::string& name) {
  return std::count(names.begin(), names.end(), name);
}

// A document rewritten in place, one removed and one replaced by a rename after a worker read
// them, before the pass took them. Taken old, they give the catalog that the pass reading one
// document after the other gives on the directory as it stands afterwards: nothing of a
// version the pass did not open, and the first chunk, the UTF-8 decision and the rest of the
// lines of one version; only the documents taken are looked up again, each once. Taken young,
// each is cataloged as the worker found it. A long document whose lines the pass reads past
// its first chunk is always the pass's own to open, so it is never mixed; one whose
// description lies in its first chunk is taken like a short one.
TEST(ReadAheadPass, DocumentsChangedAfterTheWorkerReadThemAreCatalogedAsTheyStandNow) {
  for (Age age : {Age::old, Age::young}) {
    SCOPED_TRACE(nameOf(age));
    TempDirectory dir{"kolp-read-ahead-pass"};
    const char* listed[] = {"INPLACE", "REMOVED", "RENAMED", "KEPT", "LONGKEPT", "LONGHEAD"};
    std::string listing;
    for (const char* name : listed) listing += fileEntry(name, "TXT") + "\r\n";
    writeFile(dir / "DIRLIST", listing);
    writeFile(dir / "INPLACE.TXT", twoPartDocument("head v1", "tail v1"));
    writeFile(dir / "REMOVED.TXT", "Subject: removed after the worker read it\r\n");
    writeFile(dir / "RENAMED.TXT", twoPartDocument("old head", "old tail"));
    writeFile(dir / "KEPT.TXT", "Subject: left alone\r\n");
    writeFile(dir / "LONGKEPT.TXT", twoPartDocument("long head", "long tail"));
    writeFile(dir / "LONGHEAD.TXT", "..a long one described at its head\r\n" + std::string(6000, 'h') + "\r\n");
    // Rewritten in place to the same size, UTF-8 now in both parts.
    const std::string rewritten = twoPartDocument("h\xc3\xa9" "d v2", "t\xc3\xa1" "l v2");
    ASSERT_EQ(rewritten.size(), twoPartDocument("head v1", "tail v1").size());
    ChangingFiles::Log log;
    log.afterRead["INPLACE.TXT"] = [&] { writeFile(dir / "INPLACE.TXT", rewritten); };
    log.afterRead["REMOVED.TXT"] = [&] { fs::remove(dir / "REMOVED.TXT"); };
    log.afterRead["RENAMED.TXT"] = [&] {
      writeFile(dir / "NEW.TMP", twoPartDocument("new head", "new tail"));
      fs::rename(dir / "NEW.TMP", dir / "RENAMED.TXT");
    };
    letTheFilesSettle();
    // The pass lingers on each listing line, so that the workers read every document first.
    PassOutcome ahead = runPassIn(dir.str(), ChangingFiles::reading(log, age), std::chrono::milliseconds(10),
                                  untilFinished(log, std::size(listed)));
    EXPECT_EQ(log.changed, (std::vector<std::string>{"INPLACE.TXT", "REMOVED.TXT", "RENAMED.TXT"}));
    const std::string& catalog = ahead.catalog;
    EXPECT_NE(catalog.find("INPLACE .TXT:hed v2"), std::string::npos) << catalog;
    EXPECT_NE(catalog.find("INPLACE .TXT:tal v2"), std::string::npos) << catalog;
    EXPECT_EQ(catalog.find("v1"), std::string::npos) << catalog;
    EXPECT_EQ(timesIn(log.openedByPass, "INPLACE.TXT"), 1);
    const bool renamedOld = catalog.find("RENAMED .TXT:old head") != std::string::npos &&
                            catalog.find("RENAMED .TXT:old tail") != std::string::npos;
    const bool renamedNew = catalog.find("RENAMED .TXT:new head") != std::string::npos &&
                            catalog.find("RENAMED .TXT:new tail") != std::string::npos;
    EXPECT_NE(renamedOld, renamedNew) << "one version of the renamed document, whole\n" << catalog;
    if (age == Age::old) {
      EXPECT_EQ(ahead, runPassIn(dir.str(), sequential));
      EXPECT_EQ(catalog.find("REMOVED"), std::string::npos) << catalog;
      EXPECT_TRUE(renamedNew) << catalog;
      // The pass opened the changed documents afresh and took the others from the workers.
      for (const char* name : {"REMOVED.TXT", "RENAMED.TXT"}) EXPECT_EQ(timesIn(log.openedByPass, name), 1) << name;
      for (const char* name : {"KEPT.TXT", "LONGHEAD.TXT"}) {
        EXPECT_EQ(timesIn(log.openedByPass, name), 0) << name;
        EXPECT_EQ(timesIn(log.lookedUp, name), 1) << name;
      }
    } else {
      EXPECT_NE(catalog.find("REMOVED .TXT:removed after the worker read it"), std::string::npos) << catalog;
      for (const char* name : {"REMOVED.TXT", "KEPT.TXT", "LONGHEAD.TXT"}) {
        EXPECT_EQ(timesIn(log.openedByPass, name), 0) << name;
      }
      EXPECT_TRUE(log.lookedUp.empty());
    }
    EXPECT_NE(catalog.find("LONGHEAD.TXT:a long one described at its head"), std::string::npos) << catalog;
    // Its tail's description is past its first chunk: the pass reads it all itself.
    EXPECT_EQ(timesIn(log.openedByPass, "LONGKEPT.TXT"), 1);
    EXPECT_EQ(timesIn(log.lookedUp, "LONGKEPT.TXT"), 0);
    EXPECT_NE(catalog.find("LONGKEPT.TXT:long tail"), std::string::npos) << catalog;
  }
}

// A name that led to nothing when the worker looked is passed over without an open of the
// pass's own while that look is young; once it is older, the pass opens the name itself, and
// a document made meanwhile is cataloged, as the pass reading one document after the other
// finds it.
TEST(ReadAheadPass, ANameNotThereWhenTheWorkerLookedIsCatalogedOnceItIsMade) {
  for (Age age : {Age::old, Age::young}) {
    SCOPED_TRACE(nameOf(age));
    TempDirectory dir{"kolp-read-ahead-pass"};
    std::string listing;
    for (const char* name : {"GONE", "LATE", "ARCHIVE", "MEMO"}) listing += fileEntry(name, "TXT") + "\r\n";
    writeFile(dir / "DIRLIST", listing);
    fs::create_directory(dir / "ARCHIVE.TXT");
    writeFile(dir / "MEMO.TXT", "Subject: a memo\r\n");
    ChangingFiles::Log log;
    log.afterRead["LATE.TXT"] = [&] { writeFile(dir / "LATE.TXT", "Subject: made after the worker looked\r\n"); };
    letTheFilesSettle();
    PassOutcome ahead = runPassIn(dir.str(), ChangingFiles::reading(log, age), std::chrono::milliseconds(10),
                                  untilFinished(log, 4));
    EXPECT_EQ(log.changed, std::vector<std::string>{"LATE.TXT"});
    EXPECT_NE(ahead.catalog.find("MEMO    .TXT:a memo"), std::string::npos) << ahead.catalog;
    const bool lateFound = ahead.catalog.find("LATE    .TXT:made after the worker looked") != std::string::npos;
    if (age == Age::old) {
      EXPECT_EQ(ahead, runPassIn(dir.str(), sequential));
      EXPECT_TRUE(lateFound) << ahead.catalog;
      for (const char* name : {"GONE.TXT", "ARCHIVE.TXT", "LATE.TXT"}) {
        EXPECT_EQ(timesIn(log.openedByPass, name), 1) << name;
      }
    } else {
      EXPECT_FALSE(lateFound) << ahead.catalog;
      for (const char* name : {"GONE.TXT", "ARCHIVE.TXT", "LATE.TXT"}) {
        EXPECT_EQ(timesIn(log.openedByPass, name), 0) << name;
      }
    }
  }
}

// A long document rewritten in place right after the worker read its first chunk, and taken
// at once, is opened afresh however young: the rest of its lines would come from the new
// version.
TEST(ReadAheadPass, ALongDocumentRewrittenAsTheWorkerReadItIsNeverMixed) {
  for (Age age : {Age::old, Age::young}) {
    SCOPED_TRACE(nameOf(age));
    TempDirectory dir{"kolp-read-ahead-pass"};
    writeFile(dir / "DIRLIST", fileEntry("INPLACE", "TXT") + "\r\n" + fileEntry("OTHER", "TXT") + "\r\n");
    writeFile(dir / "INPLACE.TXT", twoPartDocument("head v1", "tail v1"));
    writeFile(dir / "OTHER.TXT", "Subject: another\r\n");
    ChangingFiles::Log log;
    log.afterRead["INPLACE.TXT"] = [&] { writeFile(dir / "INPLACE.TXT", twoPartDocument("head v2", "tail v2")); };
    letTheFilesSettle();
    // The pass goes on to the document as soon as the worker has read and the test rewritten
    // it, and not before: a document no worker has begun on the pass opens itself.
    PassOutcome ahead = runPassIn(dir.str(), ChangingFiles::reading(log, age), std::chrono::microseconds(0),
                                  [&log] { waitUntilChanged(log, "INPLACE.TXT"); });
    EXPECT_EQ(log.changed, std::vector<std::string>{"INPLACE.TXT"});
    EXPECT_EQ(ahead, runPassIn(dir.str(), sequential));
    EXPECT_EQ(ahead.catalog.find("v1"), std::string::npos) << ahead.catalog;
    EXPECT_EQ(timesIn(log.openedByPass, "INPLACE.TXT"), 1);
  }
}

// The report replaces an old CATALOG that the listing names and a worker has read already:
// the copy of the old one is not taken for the listed name, which now leads to the report
// being written, as without the read-ahead.
TEST(ReadAheadPass, AnOldReportReadAheadIsNotTakenForTheNewOne) {
  for (Age age : {Age::old, Age::young}) {
    SCOPED_TRACE(nameOf(age));
    TempDirectory dir{"kolp-read-ahead-pass"};
    writeFile(dir / "DIRLIST", fileEntry("CATALOG", "") + "\r\n" + fileEntry("MEMO", "TXT") + "\r\n");
    writeFile(dir / "CATALOG", "Subject: the old catalog\r\n\x1a");
    fs::create_hard_link(dir / "CATALOG", dir / "OLD.BAK");  // so the new report is another inode
    writeFile(dir / "MEMO.TXT", "Subject: a memo\r\n");
    ChangingFiles::Log log;
    log.afterRead["CATALOG"] = [] {};
    log.beforeCreate = [&log] { waitUntilChanged(log, "CATALOG"); };
    letTheFilesSettle();
    PassOutcome ahead = runPassIn(dir.str(), ChangingFiles::reading(log, age));
    EXPECT_EQ(log.changed, std::vector<std::string>{"CATALOG"});
    EXPECT_EQ(ahead, runPassIn(dir.str(), sequential));
    EXPECT_EQ(ahead.catalog.find("old catalog"), std::string::npos) << ahead.catalog;
  }
}

// A name that leads to another entry since the worker read it (a spelling that comes first
// by the name rule has appeared) is opened afresh once the document is older than a snapshot
// may be; young, it is taken as the worker found it.
TEST(ReadAheadPass, ANameThatLeadsToAnotherEntryNowIsOpenedAfresh) {
  for (Age age : {Age::old, Age::young}) {
    SCOPED_TRACE(nameOf(age));
    TempDirectory dir{"kolp-read-ahead-pass"};
    writeFile(dir / "DIRLIST", fileEntry("MEMO", "TXT") + "\r\n" + fileEntry("NOTE", "TXT") + "\r\n");
    writeFile(dir / "memo.txt", "Subject: in small letters\r\n");
    writeFile(dir / "NOTE.TXT", "Subject: a note\r\n");
    ChangingFiles::Log log;
    log.afterRead["memo.txt"] = [&] { writeFile(dir / "MEMO.TXT", "Subject: in capitals\r\n"); };
    letTheFilesSettle();
    PassOutcome ahead = runPassIn(dir.str(), ChangingFiles::reading(log, age), std::chrono::milliseconds(10),
                                  untilFinished(log, 2));
    EXPECT_EQ(log.changed, std::vector<std::string>{"memo.txt"});
    if (age == Age::old) {
      EXPECT_EQ(ahead, runPassIn(dir.str(), sequential));
      EXPECT_NE(ahead.catalog.find("MEMO    .TXT:in capitals"), std::string::npos) << ahead.catalog;
    } else {
      EXPECT_NE(ahead.catalog.find("MEMO    .TXT:in small letters"), std::string::npos) << ahead.catalog;
    }
  }
}

}  // namespace
}  // namespace kolp
