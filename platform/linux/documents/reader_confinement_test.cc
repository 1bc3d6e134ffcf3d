// What a confined process may still do, tried by a program that confines itself as a reader
// process does: it reads the descriptors it was given, but reaches no file by its name (but
// poppler's data), writes no file, takes no more memory than a reader may, and makes no call
// reading does not need.
#include "platform/linux/documents/reader_confinement.h"

#include <fcntl.h>
#include <linux/landlock.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "testing/temp_directory.h"

namespace kolp {
namespace {

namespace fs = std::filesystem;

bool kernelHasSeccomp() { return ::prctl(PR_GET_SECCOMP, 0, 0, 0, 0) >= 0; }

bool kernelHasLandlock() {
  return ::syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION) >= 1;
}

bool limitsMemory() {
  for (const ReaderLimit& limit : readerLimits()) {
    if (limit.resource == RLIMIT_AS) return true;
  }
  return false;
}

struct Ended {
  std::string told;  // what it wrote on its standard output
  int status = 0;    // as waitpid gives it
};

// The probe run with ACTION [PATH], `input` as its standard input and `output` (made empty)
// as its descriptor 4.
Ended probe(const std::string& action, const std::string& path, const fs::path& input, const fs::path& output) {
  int pipe[2];
  EXPECT_EQ(::pipe2(pipe, O_CLOEXEC), 0);
  posix_spawn_file_actions_t files;
  ::posix_spawn_file_actions_init(&files);
  ::posix_spawn_file_actions_addopen(&files, STDIN_FILENO, input.c_str(), O_RDONLY, 0);
  ::posix_spawn_file_actions_adddup2(&files, pipe[1], STDOUT_FILENO);
  ::posix_spawn_file_actions_addopen(&files, 4, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::string program = KOLP_CONFINEMENT_PROBE;
  std::vector<char*> argv = {program.data(), const_cast<char*>(action.c_str())};
  if (!path.empty()) argv.push_back(const_cast<char*>(path.c_str()));
  argv.push_back(nullptr);
  char* environment[] = {nullptr};
  pid_t pid = -1;
  EXPECT_EQ(::posix_spawn(&pid, program.c_str(), &files, nullptr, argv.data(), environment), 0);
  ::posix_spawn_file_actions_destroy(&files);
  ::close(pipe[1]);
  Ended ended;
  char buffer[256];
  ssize_t got;
  while ((got = ::read(pipe[0], buffer, sizeof buffer)) > 0) ended.told.append(buffer, static_cast<std::size_t>(got));
  ::close(pipe[0]);
  EXPECT_EQ(::waitpid(pid, &ended.status, 0), pid);
  return ended;
}

bool endedBy(const Ended& ended, int signal) { return WIFSIGNALED(ended.status) && WTERMSIG(ended.status) == signal; }

TEST(ReaderConfinement, ReachesNoFileByItsNameButReadsTheDescriptorsGiven) {
  if (!kernelHasSeccomp() && !kernelHasLandlock()) GTEST_SKIP() << "this kernel has neither seccomp nor Landlock";
  TempDirectory dir;
  const fs::path letter = dir.path() / "LETTER.TXT";
  writeFile(letter, "Subject: the roof\r\n");
  const fs::path given = dir.path() / "given";
  struct Case {
    std::string action;
    std::string path;
    std::string told;
    bool byTheFilter;  // Landlock has no say over a look at a file's name
  };
  const Case cases[] = {
      {"open", letter.string(), "refused", false},
      {"open", "/etc/passwd", "refused", false},
      {"open", "/usr/share/liblangtag/language-subtag-registry.xml", "refused", false},
#ifdef KOLP_PDF_DATA
      // poppler's character maps, which it reads as a PDF needs them: where Landlock keeps the
      // process to them (without it, no file may be opened).
      {"open", KOLP_PDF_DATA "/cMap/Adobe-Japan1/UniJIS-UCS2-H", kernelHasLandlock() ? "done" : "refused", false},
#endif
      {"stat", letter.string(), "refused", true},
      {"create", (dir.path() / "NEW.TXT").string(), "refused", false},
      {"read", "", "done", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.action + " " + c.path);
    if (c.byTheFilter && !kernelHasSeccomp()) continue;
    const Ended ended = probe(c.action, c.path, letter, given);
    EXPECT_EQ(ended.told, c.told);
    EXPECT_TRUE(WIFEXITED(ended.status)) << ended.status;
  }
  EXPECT_FALSE(fs::exists(dir.path() / "NEW.TXT"));
}

// A file it was given to write stays empty: the limit of file size ends the process.
TEST(ReaderConfinement, WritesNoFile) {
  TempDirectory dir;
  writeFile(dir.path() / "input", "");
  const Ended ended = probe("write", "", dir.path() / "input", dir.path() / "given");
  EXPECT_TRUE(endedBy(ended, SIGXFSZ)) << ended.status << " " << ended.told;
  EXPECT_EQ(fs::file_size(dir.path() / "given"), 0u);
}

TEST(ReaderConfinement, TakesNoMoreMemoryThanAReaderMay) {
  if (!limitsMemory()) GTEST_SKIP() << "a build with a sanitizer sets no limit of memory";
  TempDirectory dir;
  writeFile(dir.path() / "input", "");
  EXPECT_EQ(probe("allocate", "", dir.path() / "input", dir.path() / "given").told, "refused");
}

// A call the filter does not allow ends the process.
TEST(ReaderConfinement, EndsAtACallReadingDoesNotNeed) {
  if (!kernelHasSeccomp()) GTEST_SKIP() << "this kernel has no seccomp";
  TempDirectory dir;
  writeFile(dir.path() / "input", "");
  for (const char* action : {"socket", "run"}) {
    SCOPED_TRACE(action);
    const Ended ended = probe(action, "", dir.path() / "input", dir.path() / "given");
    EXPECT_TRUE(endedBy(ended, SIGSYS)) << ended.status << " " << ended.told;
    EXPECT_EQ(ended.told, "");
  }
}

}  // namespace
}  // namespace kolp
