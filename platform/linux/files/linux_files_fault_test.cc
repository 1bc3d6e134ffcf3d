// Whole runs on the Linux file layer in real directories that fail: a small memory file
// system that fills up while the catalog is written, one that is mounted read-only, a
// directory the user may not write, and documents that go away or become unreadable between
// the listing and their probe.
//
// Mounting and giving up root's rights must not reach the rest of the test run, so each
// run happens in a child process: in its own mount namespace, where nothing mounted is seen
// outside, and, where it matters, as the user nobody. The child reports what it found
// through a pipe.

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "driver/program_driver.h"
#include "indexer/description_finder.h"
#include "indexer/document_forecast.h"
#include "testing/declined_run.h"
#include "testing/fixed_clock.h"
#include "testing/memory_files.h"
#include "testing/temp_directory.h"
#include "testing/recorded_display.h"
#include "testing/recorded_printer.h"
#include "testing/scripted_keyboard.h"
#include "platform/linux/files/linux_files.h"
#include "platform/linux/process/file_size_limit.h"
#include "platform/linux/read_ahead/read_ahead_files.h"

namespace kolp {
namespace {

namespace fs = std::filesystem;

using Findings = std::map<std::string, std::string>;

const std::string closingMessage = "End of File Identification Index Program";
constexpr uid_t nobody = 65534;

std::string errnoText(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

void putField(std::string& out, const std::string& text) {
  out += std::to_string(text.size()) + ":" + text;
}

// Runs `body` in a child process and gives back what it found. A child that dies instead of
// reporting gives {"died": ...}.
Findings inChildProcess(const std::function<void(Findings&)>& body) {
  int pipeEnds[2];
  if (::pipe(pipeEnds) != 0) return {{"died", errnoText("pipe")}};
  pid_t child = ::fork();
  if (child < 0) return {{"died", errnoText("fork")}};
  if (child == 0) {
    ::close(pipeEnds[0]);
    Findings found;
    body(found);
    std::string out;
    for (const auto& [key, value] : found) {
      putField(out, key);
      putField(out, value);
    }
    for (std::size_t done = 0; done < out.size();) {
      ssize_t put = ::write(pipeEnds[1], out.data() + done, out.size() - done);
      if (put <= 0) break;
      done += static_cast<std::size_t>(put);
    }
    ::_exit(0);  // leaves the test framework and its exit handlers to the parent
  }
  ::close(pipeEnds[1]);
  std::string in;
  char buffer[4096];
  for (ssize_t got; (got = ::read(pipeEnds[0], buffer, sizeof buffer)) != 0;) {
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) break;
    in.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(pipeEnds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return {{"died", "status " + std::to_string(status)}};
  Findings found;
  std::size_t at = 0;
  auto field = [&] {
    std::size_t colon = in.find(':', at);
    std::size_t length = std::stoul(in.substr(at, colon - at));
    std::string text = in.substr(colon + 1, length);
    at = colon + 1 + length;
    return text;
  };
  while (at < in.size()) {
    std::string key = field();
    found[key] = field();
  }
  return found;
}

// In the child: a mount namespace of its own, whose mounts do not propagate back.
bool privateMounts(Findings& found) {
  if (::unshare(CLONE_NEWNS) != 0) {
    found["refused"] = errnoText("unshare");
    return false;
  }
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    found["refused"] = errnoText("making the mounts private");
    return false;
  }
  return true;
}

bool mountSmallDisk(const std::string& at, Findings& found) {
  if (::mount("kolp-test", at.c_str(), "tmpfs", 0, "size=64k,mode=0755") != 0) {
    found["refused"] = errnoText("mounting a tmpfs");
    return false;
  }
  return true;
}

// What a user finds of a run on these files: the exit status, the lines on standard error,
// the fatal report on the screen or nothing, whether the closing screen came.
void recordRun(HostFiles& files, const std::string& printKeys, Findings& found) {
  RecordedDisplay display;
  ScriptedKeyboard keyboard;
  keyboard.type("n\r").type("n\r").type(printKeys);
  RecordedPrinter printer;
  FixedClock clock;
  Platform platform{display, keyboard, files, printer, clock};
  RunOutcome outcome = runProgram(platform);
  found["exit"] = std::to_string(exitStatusOf(outcome));
  if (outcome.end == EndKind::fatal) found["stderr"] = fatalEndLine(outcome);
  found["left"] = catalogLeftLine(outcome, "");
  for (int row = 1; row <= screenRows; ++row) {
    std::string shown = display.rowText(row);
    shown = shown.substr(0, shown.find_last_not_of(' ') + 1);
    if (shown.find(" in line ") != std::string::npos) found["report"] = shown;
    if (shown.find(closingMessage) != std::string::npos) found["closed"] = "yes";
  }
}

// What a user finds in the directory afterwards: its entries and the catalog's bytes.
void recordDirectory(const std::string& directory, Findings& found) {
  std::string entries;
  for (const auto& entry : fs::directory_iterator(directory)) {
    std::string name = entry.path().filename().string();
    if (name != "FILLER") entries += name + " ";
  }
  found["entries"] = entries;
  found["catalog"] = readFile(directory + "/CATALOG");
}

// What a user finds after a run: the fatal report or nothing, whether the closing screen
// came, and the catalog's bytes.
// With `readAhead` the program's own Linux files read the documents ahead, as in the program.
void runProgramIn(const std::string& directory, const std::string& printKeys, Findings& found,
                  HostFiles* files = nullptr, bool readAhead = false) {
  LinuxFiles linuxFiles(directory);
  DocumentForecast forecast(linuxFiles);
  std::optional<ReadAheadFiles> readAheadFiles;
  if (readAhead) {
    // Files written in the tick of the clock under way are left to the pass by the workers;
    // these have grown older than that before they are read ahead.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    readAheadFiles.emplace(linuxFiles, [&forecast] { return forecast.next(); }, *readAheadSettings(nullptr),
                           descriptionNoteOf);
  }
  HostFiles& programFiles = readAheadFiles ? static_cast<HostFiles&>(*readAheadFiles) : linuxFiles;
  recordRun(files ? *files : programFiles, printKeys, found);
  recordDirectory(directory, found);
}

// Three documents of twenty keyword lines: sixty entries of 80 bytes, a catalog of 4919 bytes.
std::map<std::string, std::string> sixtyEntryDirectory() {
  std::map<std::string, std::string> files;
  files["DIRLIST"] = "DOC1     TXT\r\nDOC2     TXT\r\nDOC3     TXT\r\n\x1a";
  for (const char* name : {"DOC1.TXT", "DOC2.TXT", "DOC3.TXT"}) {
    std::string document;
    for (int line = 0; line < 20; ++line) document += "Subject: " + std::string(65, 'A' + line) + "\r\n";
    files[name] = document + "\x1a";
  }
  return files;
}

// The catalog the same directory gives when nothing fails.
std::string catalogWithoutFaults(const std::map<std::string, std::string>& directory) {
  MemoryFiles host;
  for (const auto& [name, bytes] : directory) host.put(name, bytes);
  runDecliningEverything(host);
  return host.contents("CATALOG").value_or("");
}

// Root may always make a mount namespace of its own and mount a small disk in it, and the
// tests run as root in CI, so there a refused mount fails the check; any other user may be
// refused, and the check is then skipped with the reason.
#define STOP_IF_REFUSED(found)                                                           \
  if ((found).count("refused")) {                                                        \
    if (::geteuid() == 0) FAIL() << "root is refused the mount: " << (found)["refused"]; \
    GTEST_SKIP() << "this user is refused the mount: " << (found)["refused"];            \
  }

// The faults below do not depend on when a document is read: each test runs the program
// reading its documents one after the other and with the read-ahead.
TEST(LinuxFilesUnderFaults, RealDiskFillingUpLeavesTheEarlierCatalogAndReportsTheEntryStep) {
  for (bool readAhead : {false, true}) {
    SCOPED_TRACE(readAhead ? "read ahead" : "one after the other");
    TempDirectory dir{"kolp-faults"};
    dir.openToEveryone();
    std::map<std::string, std::string> directory = sixtyEntryDirectory();
    Findings found = inChildProcess([&](Findings& f) {
      if (!privateMounts(f) || !mountSmallDisk(dir.path(), f)) return;
      for (const auto& [name, bytes] : directory) writeFile(dir / name, bytes);
      writeFile(dir / "CATALOG", "the catalog of an earlier run");
      // Fill the disk up to one free page of 4096 bytes: room for 32 blocks of the catalog.
      struct statvfs disk {};
      ::statvfs(dir.path().c_str(), &disk);
      std::size_t freeBytes = disk.f_bavail * disk.f_frsize;
      writeFile(dir / "FILLER", std::string(freeBytes - 4096, 'F'));
      ::statvfs(dir.path().c_str(), &disk);
      f["free"] = std::to_string(disk.f_bavail * disk.f_frsize);
      runProgramIn(dir.path(), "n", f, nullptr, readAhead);
    });
    STOP_IF_REFUSED(found);
    ASSERT_EQ(found.count("died"), 0u) << found["died"];
    ASSERT_EQ(found["free"], "4096");
    std::string whole = catalogWithoutFaults(directory);
    ASSERT_GT(whole.size(), 4096u);
    EXPECT_EQ(found["exit"], "1");
    // Byte 4096 of the catalog lies in its 51st entry line.
    EXPECT_EQ(found["report"], "Disk full in line 7300");
    EXPECT_EQ(found["stderr"], "kolp: cannot write CATALOG: No space left on device (Disk full in line 7300)");
    EXPECT_EQ(found.count("closed"), 0u);
    EXPECT_EQ(found["catalog"], "the catalog of an earlier run");
    EXPECT_EQ(found["left"], "kolp: CATALOG left as it was: the run ended before the new catalog was complete "
                             "(Disk full in line 7300)");
    std::set<std::string> entries;
    std::istringstream listed(found["entries"]);
    for (std::string entry; listed >> entry;) entries.insert(entry);
    EXPECT_EQ(entries, (std::set<std::string>{"CATALOG", "DIRLIST", "DOC1.TXT", "DOC2.TXT", "DOC3.TXT"}))
        << "nothing left of the new catalog";
  }
}

// A limit of file size (ulimit -f) that the catalog outgrows: with the signal of the limit
// ignored, as the program has it, the run ends as on a full disk, at the entry whose block
// would pass the limit, and the earlier catalog stays. Without it the child would be killed.
TEST(LinuxFilesUnderFaults, ALimitOfFileSizeIsAFullDiskThatKeepsTheEarlierCatalog) {
  for (bool readAhead : {false, true}) {
    SCOPED_TRACE(readAhead ? "read ahead" : "one after the other");
    TempDirectory dir{"kolp-faults"};
    for (const auto& [name, bytes] : sixtyEntryDirectory()) writeFile(dir / name, bytes);
    writeFile(dir / "CATALOG", "the catalog of an earlier run");
    Findings found = inChildProcess([&](Findings& f) {
      letWritesPastTheFileSizeLimitFail();
      rlimit limit{};
      ::getrlimit(RLIMIT_FSIZE, &limit);
      limit.rlim_cur = 4096;  // room for 32 blocks of the catalog
      if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) {
        f["died"] = errnoText("setrlimit");
        return;
      }
      runProgramIn(dir.path(), "n", f, nullptr, readAhead);
    });
    ASSERT_EQ(found.count("died"), 0u) << found["died"];
    EXPECT_EQ(found["exit"], "1");
    EXPECT_EQ(found["report"], "Disk full in line 7300");
    EXPECT_EQ(found["stderr"], "kolp: cannot write CATALOG: File too large (Disk full in line 7300)");
    EXPECT_EQ(found.count("closed"), 0u);
    EXPECT_EQ(readFile(dir / "CATALOG"), "the catalog of an earlier run");
    std::set<std::string> entries;
    std::istringstream listed(found["entries"]);
    for (std::string entry; listed >> entry;) entries.insert(entry);
    EXPECT_EQ(entries, (std::set<std::string>{"CATALOG", "DIRLIST", "DOC1.TXT", "DOC2.TXT", "DOC3.TXT"}))
        << "nothing left of the new catalog";
  }
}

TEST(LinuxFilesUnderFaults, ReadOnlyDiskIsWriteProtectedAndKeepsTheOldCatalog) {
  for (bool readAhead : {false, true}) {
    SCOPED_TRACE(readAhead ? "read ahead" : "one after the other");
    TempDirectory dir{"kolp-faults"};
    dir.openToEveryone();
    Findings found = inChildProcess([&](Findings& f) {
      if (!privateMounts(f) || !mountSmallDisk(dir.path(), f)) return;
      writeFile(dir / "DIRLIST", "MEMO     TXT\r\n\x1a");
      writeFile(dir / "MEMO.TXT", "Subject: a memo\r\n\x1a");
      writeFile(dir / "CATALOG", "the catalog of an earlier run");
      if (::mount(nullptr, dir.path().c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
        f["refused"] = errnoText("remounting read-only");
        return;
      }
      runProgramIn(dir.path(), "n", f, nullptr, readAhead);
    });
    STOP_IF_REFUSED(found);
    ASSERT_EQ(found.count("died"), 0u) << found["died"];
    EXPECT_EQ(found["exit"], "1");
    EXPECT_EQ(found["report"], "Disk Write Protect in line 2190");
    EXPECT_EQ(found["stderr"],
              "kolp: cannot create CATALOG: Read-only file system (Disk Write Protect in line 2190)");
    EXPECT_EQ(found["catalog"], "the catalog of an earlier run");
  }
}

TEST(LinuxFilesUnderFaults, DirectoryTheUserMayNotWriteTakesNoCatalog) {
  for (bool readAhead : {false, true}) {
    SCOPED_TRACE(readAhead ? "read ahead" : "one after the other");
    TempDirectory dir{"kolp-faults"};
    dir.openToEveryone();
    writeFile(dir / "DIRLIST", "MEMO     TXT\r\n\x1a");
    writeFile(dir / "MEMO.TXT", "Subject: a memo\r\n\x1a");
    writeFile(dir / "CATALOG", "the catalog of an earlier run");
    Findings found = inChildProcess([&](Findings& f) {
      if (::setuid(nobody) != 0) {
        f["died"] = errnoText("setuid");
        return;
      }
      runProgramIn(dir.path(), "n", f, nullptr, readAhead);
    });
    ASSERT_EQ(found.count("died"), 0u) << found["died"];
    EXPECT_EQ(found["report"], "Too many files in line 2190");
    EXPECT_EQ(found["exit"], "1");
    EXPECT_EQ(found["stderr"], "kolp: cannot create CATALOG: Permission denied (Too many files in line 2190)");
    EXPECT_EQ(readFile(dir / "CATALOG"), "the catalog of an earlier run");
  }
}

TEST(LinuxFilesUnderFaults, MissingListingAndAListingThatIsADirectoryNameTheFileAndTheHostsReason) {
  TempDirectory dir{"kolp-faults"};
  Findings missing;
  runProgramIn(dir.path(), "n", missing);
  EXPECT_EQ(missing["exit"], "1");
  EXPECT_EQ(missing["stderr"], "kolp: cannot open DIRLIST: No such file or directory (File not found in line 2180)");
  EXPECT_EQ(missing["catalog"], "");

  fs::create_directory(dir / "DIRLIST");
  Findings directory;
  runProgramIn(dir.path(), "n", directory);
  EXPECT_EQ(directory["stderr"], "kolp: cannot open DIRLIST: not a regular file (File not found in line 2180)");
}

// The Linux files, with something done to the directory at the moment the program opens a
// chosen file: the directory changes under the running pass.
class ChangingFiles : public HostFiles {
 public:
  ChangingFiles(LinuxFiles& files, std::string trigger, std::function<void()> change)
      : files_(files), trigger_(std::move(trigger)), change_(std::move(change)) {}
  FileFailure openForReading(const ShortFileName& name, std::unique_ptr<HostFile>& file) override {
    FileFailure failure = files_.openForReading(name, file);
    if (hostName(name) == trigger_ && change_) std::exchange(change_, nullptr)();
    return failure;
  }
  FileFailure createForWriting(const ShortFileName& name, std::unique_ptr<HostFile>& file) override {
    return files_.createForWriting(name, file);
  }
  bool sameFile(const ShortFileName& a, const ShortFileName& b) override { return files_.sameFile(a, b); }
  std::string failureReason() const override { return files_.failureReason(); }

 private:
  LinuxFiles& files_;
  std::string trigger_;
  std::function<void()> change_;
};

TEST(LinuxFilesUnderFaults, DocumentsThatGoOrChangeAfterTheListingArePassedOverWithoutAWord) {
  TempDirectory dir{"kolp-faults"};
  dir.openToEveryone();
  writeFile(dir / "DIRLIST",
            "first    txt     1024   4-22-88  10:00a\r\n"
            "GONE     TXT     1024   4-22-88  10:00a\r\n"
            "NOWDIR   TXT     1024   4-22-88  10:00a\r\n"
            "NOWPIPE  TXT     1024   4-22-88  10:00a\r\n"
            "NOWLINK  TXT     1024   4-22-88  10:00a\r\n"
            "SECRET   TXT     1024   4-22-88  10:00a\r\n"
            "LAST     TXT     1024   4-22-88  10:00a\r\n\x1a");
  for (const char* name : {"FIRST.TXT", "GONE.TXT", "NOWDIR.TXT", "NOWPIPE.TXT", "NOWLINK.TXT",
                           "SECRET.TXT", "LAST.TXT"}) {
    writeFile(dir / name, std::string("Subject: ") + name + "\r\n\x1a");
  }
  ::chmod((dir / "SECRET.TXT").c_str(), 0);
  // The directory is nobody's, so that the program, run as nobody, can write its catalog
  // there and the changes below can be made; SECRET.TXT stays root's and unreadable.
  ASSERT_EQ(::chown(dir.path().c_str(), nobody, nobody), 0);
  // The first name is listed in small letters, so the directory is scanned for it; then,
  // while it is being searched, the others change. The scan has seen them as they were.
  auto change = [&] {
    fs::remove(dir / "GONE.TXT");
    fs::remove(dir / "NOWDIR.TXT");
    fs::create_directory(dir / "NOWDIR.TXT");
    fs::remove(dir / "NOWPIPE.TXT");
    ::mkfifo((dir / "NOWPIPE.TXT").c_str(), 0644);
    fs::remove(dir / "NOWLINK.TXT");
    fs::create_symlink("/etc/passwd", dir / "NOWLINK.TXT");
  };
  Findings found = inChildProcess([&](Findings& f) {
    if (::setuid(nobody) != 0) {
      f["died"] = errnoText("setuid");
      return;
    }
    LinuxFiles linuxFiles(dir.path());
    ChangingFiles changing(linuxFiles, "first.txt", change);
    runProgramIn(dir.path(), "n", f, &changing);
  });
  ASSERT_EQ(found.count("died"), 0u) << found["died"];
  EXPECT_EQ(found["exit"], "0");
  EXPECT_EQ(found.count("report"), 0u) << found["report"];
  EXPECT_EQ(found.count("stderr"), 0u) << found["stderr"];
  EXPECT_EQ(found["closed"], "yes");
  std::string catalog = found["catalog"];
  EXPECT_EQ(catalog.substr(0, catalog.find('\x1a')),
            " \r\n \r\n   FILE IDENTIFICATION LIST / IN FILE ORDER, As of 04-22-1988      Page  1\r\n \r\n"
            "first   .txt:FIRST.TXT\r\n"
            "LAST    .TXT:LAST.TXT\r\n");
}

// The limit of open files under which this process has exactly `spare` descriptors left.
int limitLeaving(int spare) {
  std::set<int> open;
  if (DIR* list = ::opendir("/proc/self/fd")) {
    const int own = ::dirfd(list);
    while (const dirent* entry = ::readdir(list)) {
      if (entry->d_name[0] != '.' && std::atoi(entry->d_name) != own) open.insert(std::atoi(entry->d_name));
    }
    ::closedir(list);
  }
  int limit = 0;
  for (int left = spare; open.count(limit) != 0 || left-- > 0;) ++limit;
  return limit;
}

// Under a real limit of open files that leaves the run from none to sixteen descriptors, with
// the read-ahead off and with one that takes no heed of the limit (a window of four, which its
// workers may fill before the pass creates the catalog, as they do under a sanitizer's pace): each run either catalogs
// every document, or ends with the fatal report of the open that found no descriptor left
// and leaves the earlier catalog as it was. None passes a document over without a word.
TEST(LinuxFilesUnderFaults, RunningOutOfDescriptorsEndsTheRunAndNeverPassesADocumentOver) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizers need descriptors of their own (UBSan's check of a dynamic type opens a pipe, "
                  "and reports a false fault when it cannot): this runs in the plain build";
#endif
  TempDirectory dir{"kolp-faults"};
  std::string listing;
  for (int k = 1; k <= 8; ++k) {
    const std::string name = "DOC" + std::to_string(k);
    writeFile(dir / (name + ".TXT"), "Subject: document " + std::to_string(k) + "\r\n\x1a");
    listing += name + "     TXT     1024   4-22-88  10:00a\r\n";
  }
  fs::copy_file(fs::path(KOLP_DOCUMENTS_TESTDATA) / "subject.odt", dir / "LETTER.ODT");
  fs::copy_file(fs::path(KOLP_DOCUMENTS_TESTDATA) / "title.pdf", dir / "TITLE.PDF");
  writeFile(dir / "memo.txt", "..the memo\r\n\x1a");  // listed in capitals: found by a scan
  listing += "LETTER   ODT     1024   4-22-88  10:00a\r\nMEMO     TXT     1024   4-22-88  10:00a\r\n"
             "TITLE    PDF     1024   4-22-88  10:00a\r\n";
  writeFile(dir / "DIRLIST", listing + "\x1a");
  const std::string earlier = "the catalog of an earlier run";
  writeFile(dir / "CATALOG", earlier);
  auto runUnder = [&](std::optional<int> spare, bool readAhead) {
    return inChildProcess([&](Findings& f) {
      rlimit saved {};
      ::getrlimit(RLIMIT_NOFILE, &saved);
      if (spare) {
        rlimit lowered = saved;
        lowered.rlim_cur = static_cast<rlim_t>(limitLeaving(*spare));
        ::setrlimit(RLIMIT_NOFILE, &lowered);
      }
      {
        LinuxFiles linuxFiles(dir.path());
        DocumentForecast forecast(linuxFiles);
        std::optional<ReadAheadFiles> ahead;
        if (readAhead) ahead.emplace(linuxFiles, [&forecast] { return forecast.next(); }, ReadAheadSettings{4, 4, 2});
        recordRun(ahead ? static_cast<HostFiles&>(*ahead) : linuxFiles, "n", f);
      }
      ::setrlimit(RLIMIT_NOFILE, &saved);
      recordDirectory(dir.path(), f);
    });
  };
  const Findings whole = runUnder(std::nullopt, false);
  ASSERT_EQ(whole.count("died"), 0u);
  const std::string complete = whole.at("catalog");
  ASSERT_NE(complete.find("TITLE   .PDF:Letter to the mill trust"), std::string::npos) << complete;
  ASSERT_NE(complete.find("MEMO    .TXT:the memo"), std::string::npos);
  writeFile(dir / "CATALOG", earlier);
  for (const bool readAhead : {false, true}) {
    int fatal = 0;
    for (int spare = 0; spare <= 16; ++spare) {
      SCOPED_TRACE(std::string(readAhead ? "read ahead, " : "") + std::to_string(spare) + " descriptors to spare");
      Findings found = runUnder(spare, readAhead);
      ASSERT_EQ(found.count("died"), 0u) << found["died"];
      if (found["exit"] == "0") {
        EXPECT_EQ(found["catalog"], complete) << "a run that ends normally has every document";
        writeFile(dir / "CATALOG", earlier);
        continue;
      }
      ++fatal;
      EXPECT_EQ(found["exit"], "1");
      EXPECT_EQ(found["report"].rfind("Too many files in line ", 0), 0u) << found["report"];
      EXPECT_NE(found["stderr"].find(": Too many open files (Too many files in line "), std::string::npos)
          << found["stderr"];
      EXPECT_EQ(found["catalog"], earlier);
      // Once the new catalog was begun, standard error tells that the earlier one was kept.
      const bool begun = found["report"] != "Too many files in line 1190" && found["report"] != "Too many files in line 2180" &&
                         found["report"] != "Too many files in line 2190";
      EXPECT_EQ(found["left"].find("CATALOG left as it was") != std::string::npos, begun) << found["report"];
    }
    EXPECT_GE(fatal, 3) << "the lowest limits end the run";
    EXPECT_LT(fatal, 17) << "the highest limit leaves the run room enough";
  }
}

}  // namespace
}  // namespace kolp
