#include "platform/linux/files/leftover_sweep.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/linux/files/replacement_file.h"
#include "testing/temp_directory.h"

namespace kolp {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> entriesOf(const TempDirectory& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir.path())) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// The number of a process that has ended and been reaped.
pid_t endedProcess() {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  int status = 0;
  ::waitpid(child, &status, 0);
  return child;
}

// A process that runs until the test kills it.
class RunningProcess {
 public:
  RunningProcess() : pid_(::fork()) {
    if (pid_ == 0) {
      ::pause();
      ::_exit(0);
    }
  }
  ~RunningProcess() {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  RunningProcess(const RunningProcess&) = delete;
  RunningProcess& operator=(const RunningProcess&) = delete;
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_;
};

class OpenDirectory {
 public:
  explicit OpenDirectory(const TempDirectory& dir) : fd_(::open(dir.path().c_str(), O_PATH | O_DIRECTORY)) {}
  ~OpenDirectory() { ::close(fd_); }
  OpenDirectory(const OpenDirectory&) = delete;
  OpenDirectory& operator=(const OpenDirectory&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

TEST(LeftoverSweep, ReadsTheMakerOfExactlyTheHiddenNamesAReplacementMakes) {
  const std::optional<pid_t> none;
  struct Case {
    std::string name;
    std::optional<pid_t> maker;
  };
  const Case cases[] = {
      {hiddenNameOf("CATALOG", 4711, 0), 4711},
      {".CATALOG.4711.99", 4711},  // the last attempt a replacement makes
      {".CATALOG.2147483647.0", 2147483647},
      {".CATALOG.4711.100", none},  // an attempt never made
      {".CATALOG.04711.0", none},
      {".CATALOG.4711.00", none},
      {".CATALOG.0.0", none},
      {".CATALOG.-4711.0", none},
      {".CATALOG.+4711.0", none},
      {".CATALOG.2147483648.0", none},
      {".CATALOG.4711", none},
      {".CATALOG.4711.", none},
      {".CATALOG..0", none},
      {".CATALOG.4711.0.old", none},
      {".CATALOG.4711.0~", none},
      {".catalog.4711.0", none},
      {".CATALOGUE.4711.0", none},
      {".DIRLIST.4711.0", none},
      {"CATALOG.4711.0", none},
      {"CATALOG", none},
  };
  for (const Case& c : cases) EXPECT_EQ(hiddenNameMaker("CATALOG", c.name), c.maker) << c.name;
  EXPECT_EQ(hiddenNameMaker("DIRLIST", ".DIRLIST.4711.0"), 4711);
}

// Only a regular file under a hidden name of the entry whose process has ended goes: not one
// of a process that runs (another's or this one's), not one of another name, not a directory
// or a link (nor what it leads to).
TEST(LeftoverSweep, RemovesOnlyTheFilesOfItsOwnNamingWhoseProcessHasEnded) {
  TempDirectory dir{"kolp-leftovers"};
  TempDirectory outside{"kolp-leftovers-outside"};
  const pid_t ended = endedProcess();
  RunningProcess running;
  auto hidden = [](pid_t pid, int attempt, const char* entry = "CATALOG") {
    return hiddenNameOf(entry, pid, attempt);
  };
  writeFile(dir / hidden(ended, 0), "a catalog of a killed run");
  writeFile(dir / hidden(ended, 7), "another");
  writeFile(dir / hidden(running.pid(), 0), "a catalog being written");
  writeFile(dir / hidden(::getpid(), 0), "this process's own");
  writeFile(dir / hidden(1, 0), "init's number, which always runs");
  writeFile(dir / (hidden(ended, 0) + ".old"), "another name");
  writeFile(dir / hidden(ended, 0, "DIRLIST"), "a listing of a killed run");
  writeFile(dir / "CATALOG", "the catalog");
  fs::create_directory(dir / hidden(ended, 1));
  writeFile(outside / "PRECIOUS", "not the program's");
  fs::create_symlink(outside / "PRECIOUS", dir / hidden(ended, 2));
  const std::vector<std::string> before = entriesOf(dir);

  OpenDirectory directory(dir);
  EXPECT_EQ(sweepLeftovers(directory.fd(), {"CATALOG"}), 2);
  std::vector<std::string> expected;
  for (const std::string& name : before) {
    if (name != hidden(ended, 0) && name != hidden(ended, 7)) expected.push_back(name);
  }
  EXPECT_EQ(entriesOf(dir), expected);
  EXPECT_EQ(readFile(outside / "PRECIOUS"), "not the program's");
  EXPECT_EQ(sweepLeftovers(directory.fd(), {"CATALOG", "DIRLIST"}), 1) << "the listing's, asked for";
  EXPECT_FALSE(fs::exists(dir / hidden(ended, 0, "DIRLIST")));
}

// A process killed outright while its replacement has the hidden name (as on a file system
// that makes no file without a name, or between the hidden name and the rename) leaves the
// file; the sweep of a later run, on its own thread, removes it before the run is over.
TEST(LeftoverSweep, ALaterRunRemovesWhatAProcessKilledMeanwhileLeft) {
  TempDirectory dir{"kolp-leftovers"};
  writeFile(dir / "CATALOG", "the catalog of an earlier run");
  const pid_t killed = ::fork();
  if (killed == 0) {
    const int directoryFd = ::open(dir.path().c_str(), O_PATH | O_DIRECTORY);
    ReplacementFile replacement;
    int fd = -1;
    if (replacement.create(directoryFd, "CATALOG", fd, ReplacementFile::Start::hidden) == 0) {
      (void)::write(fd, "half a catalog", 14);
    }
    ::kill(::getpid(), SIGKILL);
    ::_exit(1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(killed, &status, 0), killed);
  ASSERT_TRUE(WIFSIGNALED(status));
  const std::string left = hiddenNameOf("CATALOG", killed, 0);
  ASSERT_EQ(entriesOf(dir), (std::vector<std::string>{left, "CATALOG"}));
  { LeftoverSweep sweep(dir.str(), {"CATALOG"}); }
  EXPECT_EQ(entriesOf(dir), std::vector<std::string>{"CATALOG"});
  EXPECT_EQ(readFile(dir / "CATALOG"), "the catalog of an earlier run");
}

}  // namespace
}  // namespace kolp
