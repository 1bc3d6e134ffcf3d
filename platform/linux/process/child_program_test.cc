/*
 * Checks the search-path lookup and the life of a child process against real files and real
 * processes. The lookup tests build directories whose entries differ in kind or mode and compare
 * the path that comes back. The child tests start the system's printf or small scripts with chosen
 * streams, wait, and only then read the status and the kept text, because the output is gathered
 * during the wait. The last test also follows the process group after the child object is gone.
 */
#include "platform/linux/process/child_program.h"

#include <errno.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "testing/stand_in_programs.h"

namespace kolp {
namespace {

// Input is /dev/null, so a program started this way cannot wait for typing; output has to be asked
// for, since by default it is thrown away.
constexpr ChildProgram::Streams outputKept{ChildProgram::Stream::devNull, ChildProgram::Stream::pipe,
                                           ChildProgram::Stream::pipe};

TEST(ChildProgram, FindsTheFirstProgramOfTheSearchPath) {
  TempDirectory first, second, third;
  auto program = [](const std::string& path) {
    writeFile(path, "#!/bin/sh\n");
    chmod(path.c_str(), 0700);
  };
  std::filesystem::create_directory(first / "tool");  // a directory is no program
  writeFile(second / "tool", "#!/bin/sh\n");         // nor a file that may not be executed
  chmod((second / "tool").c_str(), 0600);
  program(third / "tool");
  program(third / "other");
  struct Case {
    const char* what;
    std::string searchPath;
    std::optional<std::string> found;
  };
  // The third case searches the directory the test was started in, so it holds only while no
  // executable called "tool" lies there.
  const Case cases[] = {
      {"passed over until the third", first.str() + ":" + second.str() + ":" + third.str(), third / "tool"},
      {"not there", first.str() + ":" + second.str(), std::nullopt},
      {"an empty search path is the current directory", "", std::nullopt},
      {"a directory that does not exist", "/kolp/no/such/directory:" + third.str(), third / "tool"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(findOnPath("tool", c.searchPath), c.found) << c.what;
  }
}

// An empty entry, at the start, in the middle or at the end, stands for the current directory.
TEST(ChildProgram, AnEmptyEntryOfTheSearchPathIsTheCurrentDirectory) {
  TempDirectory here, elsewhere;
  writeFile(here / "tool", "#!/bin/sh\n");
  chmod((here / "tool").c_str(), 0700);
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(here.path());
  // Each of the three lists splits into one empty entry and directories without a "tool", so the
  // hit can only come from the current directory.
  for (const std::string& searchPath : {":" + elsewhere.str(), elsewhere.str() + "::/kolp/none", elsewhere.str() + ":"}) {
    EXPECT_EQ(findOnPath("tool", searchPath), "./tool") << searchPath;
  }
  // The counter-check: without an empty entry the current directory is not searched, although it
  // holds a matching program.
  EXPECT_EQ(findOnPath("tool", elsewhere.str()), std::nullopt);
  // The working directory belongs to the whole process, so it is put back for later tests and
  // before `here` goes out of scope.
  std::filesystem::current_path(before);
}

// The arguments reach the program as they are: nothing of a shell's syntax in them is
// interpreted, and a file that is no program is refused rather than run by a shell.
TEST(ChildProgram, StartsTheProgramWithItsArgumentsAndNoShell) {
  StandInPrograms programs;
  const std::string marker = programs.path("marker");
  // Under a shell the first three words would create the marker file, "*" would expand, "two
  // words" would split and the empty word would vanish.
  const std::vector<std::string> words{"$(touch " + marker + ")", "a; touch " + marker, "`touch " + marker + "`",
                                       "*", "two words", "|", ""};
  std::vector<std::string> arguments{"printf"};
  // printf repeats its format for each remaining argument and turns the backslash-n into a newline
  // itself, so "two words" prints as "[two words]" and the empty word as "[]".
  arguments.push_back("[%s]\\n");
  arguments.insert(arguments.end(), words.begin(), words.end());
  const std::optional<std::string> printf = findOnPath("printf", "/usr/bin:/bin");
  ASSERT_TRUE(printf);
  ChildProgram child;
  ASSERT_EQ(child.start(*printf, arguments, outputKept), 0);
  EXPECT_EQ(child.waitForEnd(std::chrono::seconds(10), {}), ChildProgram::Wait::ended);
  EXPECT_TRUE(child.succeeded());
  std::string expected;
  for (const std::string& word : words) expected += "[" + word + "]\n";
  EXPECT_EQ(child.output(), expected);
  EXPECT_FALSE(std::filesystem::exists(marker)) << "a shell ran";

  // Executable text without a "#!" line: a shell would run it; the system refuses it.
  writeFile(programs.bin() + "/script", "touch " + marker + "\n");
  // The execute permission is given so that the refusal comes from the file's format and not from
  // its mode.
  chmod((programs.bin() + "/script").c_str(), 0700);
  ChildProgram script;
  EXPECT_EQ(script.start(programs.bin() + "/script", {"script"}, outputKept), ENOEXEC);
  EXPECT_FALSE(script.running());
  EXPECT_FALSE(std::filesystem::exists(marker)) << "a shell ran the script";

  ChildProgram missing;
  EXPECT_EQ(missing.start(programs.path("nothing-here"), {"nothing-here"}, outputKept), ENOENT);
}

TEST(ChildProgram, KeepsWhatTheChildSaysAndHowItEnded) {
  StandInPrograms programs;
  // The script blocks in `read` until the parent has written a line, and its exit status 4 is
  // neither success nor a signal.
  programs.put("talker", "echo out; printf 'first\\r\\n\\n\\033second\\n' >&2; read line; echo \"$line\"; exit 4");
  ChildProgram child;
  ASSERT_EQ(child.start(programs.bin() + "/talker", {"talker"},
                        {ChildProgram::Stream::pipe, ChildProgram::Stream::pipe, ChildProgram::Stream::pipe}),
            0);
  // The pipe is non-blocking, but six bytes fit into an empty one, so a single write takes them
  // all.
  ASSERT_EQ(write(child.input(), "typed\n", 6), 6);
  child.closeInput();
  EXPECT_EQ(child.waitForEnd(std::nullopt, {}), ChildProgram::Wait::ended);
  EXPECT_FALSE(child.succeeded());
  EXPECT_EQ(child.output(), "out\ntyped\n");
  // The carriage return and the empty line leave no trace, the escape character becomes "?", and
  // the final newline adds no separator.
  EXPECT_EQ(child.message(), "first; ?second");
}

TEST(ChildProgram, RunsInAProcessGroupOfItsOwnAndLeavesNothingBehind) {
  StandInPrograms programs;
  const std::string pidFile = programs.path("pid");
  // The background sleep is the child's own child in the same group; `wait` keeps the shell alive
  // beside it.
  programs.put("sleeper", "sleep 60 & echo $$ > " + pidFile + "; wait");
  pid_t group = 0;
  {
    ChildProgram child;
    ASSERT_EQ(child.start(programs.bin() + "/sleeper", {"sleeper"}, outputKept), 0);
    EXPECT_EQ(getpgid(child.pid()), child.pid());
    EXPECT_NE(getpgid(child.pid()), getpgrp());
    bool stopped = false;
    // A wait that times out leaves the child running, so the same child can be waited for again;
    // the second wait has ten seconds but ends early because `stopped` is then true.
    EXPECT_EQ(child.waitForEnd(std::chrono::milliseconds(300), [&] { return stopped; }), ChildProgram::Wait::timedOut);
    stopped = true;
    EXPECT_EQ(child.waitForEnd(std::chrono::seconds(10), [&] { return stopped; }), ChildProgram::Wait::stopped);
    // Copied now, because pid() gives -1 once the child has been reaped.
    group = child.pid();
    EXPECT_TRUE(processGroupLeft(group));
    child.abandon();
    EXPECT_FALSE(child.running());
  }
  // Killing the shell alone would leave the sleep running for a minute. The short grace is there
  // because the sleep is not this process's own child to reap.
  EXPECT_TRUE(processGroupGoneWithin(group, std::chrono::milliseconds(300))) << "the child's own child is still there";
}

}  // namespace
}  // namespace kolp
