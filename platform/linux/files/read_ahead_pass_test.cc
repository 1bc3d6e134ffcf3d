// Whole index passes and runs on the Linux file layer with its read-ahead, against the same
// passes reading one document after the other.

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "driver/program_driver.h"
#include "base/program_state.h"
#include "indexer/document_forecast.h"
#include "testing/numbered.h"
#include "testing/index_pass_harness.h"
#include "indexer/listing_reader.h"
#include "testing/fixed_clock.h"
#include "testing/recorded_display.h"
#include "testing/recorded_printer.h"
#include "testing/scripted_keyboard.h"
#include "testing/temp_directory.h"
#include "testing/test_runtime.h"
#include "platform/linux/files/linux_files.h"
#include "runtime/program_end.h"
#include "runtime/runtime.h"

namespace kolp {
namespace {

namespace fs = std::filesystem;

int entriesIn(const char* folder) {
  int count = 0;
  for (const auto& entry : fs::directory_iterator(folder)) {
    (void)entry;
    ++count;
  }
  return count;
}

// The descriptors this process has open and its threads, as /proc/self shows them.
struct ProcessState {
  int descriptors = entriesIn("/proc/self/fd");
  int threads = entriesIn("/proc/self/task");
};

// How the files of a pass are read: one document after the other, or read ahead with these
// settings, the workers' reader wrapped by a test's own when it gives one.
struct Reading {
  std::optional<ReadAheadSettings> readAhead;
  LinuxFiles::ReaderWrapper wrap;
};

const Reading sequential{std::nullopt, nullptr};
const Reading programsOwn{readAheadSettings(nullptr), nullptr};
// A window of a few documents, so that it goes round many times in a small directory.
const Reading narrowWindow{ReadAheadSettings{3, 6, 2}, nullptr};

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
// line, so that the pass goes no faster than the workers read.
class PacedKeyboard : public ScriptedKeyboard {
 public:
  explicit PacedKeyboard(std::chrono::microseconds pause) : pause_(pause) {}
  bool endRequested() override {
    if (pause_.count() > 0) std::this_thread::sleep_for(pause_);
    return ScriptedKeyboard::endRequested();
  }

 private:
  std::chrono::microseconds pause_;
};

PassOutcome runPassIn(const std::string& directory, const Reading& reading,
                      std::chrono::microseconds pauseEachLine = std::chrono::microseconds(0)) {
  LinuxFiles disk(directory);
  DocumentForecast forecast(disk);
  if (reading.readAhead) disk.readAhead(forecast, *reading.readAhead, reading.wrap);
  PacedKeyboard keyboard(pauseEachLine);
  RuntimeOn run(disk, keyboard);
  runIndexPass(run.state, run.rt);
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
  for (unsigned seed = 1; seed <= 40; ++seed) {
    TempDirectory dir{"kolp-read-ahead-pass"};
    GeneratedDirectory made(dir, seed);
    PassOutcome alone = runPassIn(dir.str(), sequential);
    // The catalog each pass writes replaces the last one; the listing may name it.
    EXPECT_EQ(runPassIn(dir.str(), programsOwn), alone) << "seed " << seed;
    EXPECT_EQ(runPassIn(dir.str(), narrowWindow), alone) << "seed " << seed;
    EXPECT_NE(alone.catalog.find(".TXT:"), std::string::npos) << "seed " << seed;
  }
}

// The workers' reader, watched: notes the names the workers are given and the order in which
// their reads finish, and may hold the read of every eighth memo back for a while, so that the
// reads of the memos after it finish first.
class WatchedReader : public DocumentReader {
 public:
  WatchedReader(std::unique_ptr<DocumentReader> inner, bool holdBack)
      : inner_(std::move(inner)), holdBack_(holdBack) {}
  std::optional<OpenedDocument> open(const ShortFileName& name) override {
    {
      std::lock_guard<std::mutex> lock(mutex);
      given.push_back(std::string(name.columns.begin(), name.columns.end()));
    }
    return inner_->open(name);
  }
  std::optional<std::size_t> readStart(const OpenedDocument& document, DocumentStart room) override {
    if (holdBack_ && std::stoi(document.entry.substr(4)) % 8 == 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }
    std::optional<std::size_t> count = inner_->readStart(document, room);
    std::lock_guard<std::mutex> lock(mutex);
    finished.push_back(document.entry);
    return count;
  }

  static Reading around(ReadAheadSettings settings, bool holdBack) {
    std::lock_guard<std::mutex> lock(mutex);
    given.clear();
    finished.clear();
    return {settings, [holdBack](std::unique_ptr<DocumentReader> inner) {
              return std::make_unique<WatchedReader>(std::move(inner), holdBack);
            }};
  }

  static std::mutex mutex;
  static std::vector<std::string> given;
  static std::vector<std::string> finished;

 private:
  std::unique_ptr<DocumentReader> inner_;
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
  LinuxFiles disk(directory);
  DocumentForecast forecast(disk);
  if (reading.readAhead) disk.readAhead(forecast, *reading.readAhead, reading.wrap);
  RecordedDisplay display;
  EndingKeyboard keyboard(checksBeforeEnd);
  RecordedPrinter printer;
  FixedClock clock{{4, 22, 1988}};
  Platform platform{display, keyboard, disk, printer, clock};
  EndedRun outcome;
  outcome.exitStatus = exitStatusOf(runProgram(platform));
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

}  // namespace
}  // namespace kolp
