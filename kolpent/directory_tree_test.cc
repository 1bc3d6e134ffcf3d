#include "kolpent/directory_tree.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <stdio.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "testing/temp_directory.h"

namespace kolp {
namespace {

namespace fs = std::filesystem;

std::vector<TreeDirectory> walk(const std::string& top) {
  std::vector<TreeDirectory> directories;
  DirectoryTree tree(top);
  while (std::optional<TreeDirectory> directory = tree.next()) directories.push_back(std::move(*directory));
  return directories;
}

std::vector<std::string> pathsOf(const std::vector<TreeDirectory>& directories) {
  std::vector<std::string> paths;
  for (const TreeDirectory& directory : directories) {
    EXPECT_FALSE(directory.failure) << directory.path << ": " << *directory.failure;
    paths.push_back(directory.path);
  }
  return paths;
}

// What find and sort give for the same tree, hidden directories pruned.
std::vector<std::string> foundBy(const std::string& top) {
  const std::string command = "find '" + top + "' -name '.?*' -prune -o -type d -print | LC_ALL=C sort";
  std::vector<std::string> paths;
  if (FILE* found = ::popen(command.c_str(), "r")) {
    char line[4096];
    while (std::fgets(line, sizeof line, found) != nullptr) {
      std::string path(line);
      if (path.ends_with('\n')) path.pop_back();
      paths.push_back(path);
    }
    ::pclose(found);
  }
  return paths;
}

// A directory before what lies below it, the paths in their byte order (capitals first, a
// blank or a dash before the "/" that leads below); a hidden directory and all below it, files,
// and links to directories are no directories of the tree.
TEST(DirectoryTree, GivesEveryDirectoryBelowTheTopInTheOrderOfTheirNames) {
  TempDirectory dir{"kolp-tree"};
  const fs::path top = dir.path();
  for (const char* sub : {"1987/spring", "1987/autumn/late", "1988", "Box A", ".git/objects", "1988/.cache/x",
                          "cl\xc3\xa9s", "a.b",
                          "1987 old/x", "1987-b"}) {
    fs::create_directories(top / sub);
  }
  writeFile(top / "1987" / "MEMO.TXT", "..memo\r\n");
  fs::create_directory_symlink(top / "1988", top / "1987" / "link to 1988");
  fs::create_directory_symlink("/etc", top / "outside");
  const std::string t = top.string();
  const std::vector<std::string> expected = {t,
                                             t + "/1987",
                                             t + "/1987 old",
                                             t + "/1987 old/x",
                                             t + "/1987-b",
                                             t + "/1987/autumn",
                                             t + "/1987/autumn/late",
                                             t + "/1987/spring",
                                             t + "/1988",
                                             t + "/Box A",
                                             t + "/a.b",
                                             t + "/cl\xc3\xa9s"};
  EXPECT_EQ(pathsOf(walk(t)), expected);
  EXPECT_EQ(foundBy(t), expected);
}

// The top is the directory named, when a link names it; a trailing slash is not doubled.
TEST(DirectoryTree, FollowsALinkThatIsTheTopAndNoOther) {
  TempDirectory dir{"kolp-tree"};
  const fs::path d = dir.path();
  fs::create_directories(d / "real" / "inner");
  fs::create_directory_symlink(d / "real", d / "named");
  EXPECT_EQ(pathsOf(walk((d / "named").string())),
            (std::vector<std::string>{(d / "named").string(), (d / "named" / "inner").string()}));
  EXPECT_EQ(pathsOf(walk((d / "real").string() + "/")),
            (std::vector<std::string>{(d / "real").string() + "/", (d / "real" / "inner").string()}));
}

// A directory mounted again below itself (a bind mount of the top inside it) is given once
// more, told as met before, and not walked: the walk ends. Made in a mount namespace of a
// child's own, as root.
TEST(DirectoryTree, DoesNotWalkADirectoryMountedAgainBelowItself) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to mount";
  TempDirectory dir{"kolp-tree"};
  const fs::path top = dir.path() / "top";
  fs::create_directories(top / "a" / "b");
  fs::create_directories(top / "c");
  int report[2];
  ASSERT_EQ(::pipe(report), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(report[0]);
    if (::unshare(CLONE_NEWNS) != 0 || ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount(top.c_str(), (top / "a" / "b").c_str(), nullptr, MS_BIND, nullptr) != 0) {
      ::_exit(2);
    }
    std::string walked;
    for (const TreeDirectory& directory : walk(top.string())) {
      walked += directory.path + (directory.metBefore ? " again" : directory.failure ? " failed" : "") + "\n";
    }
    const ssize_t written = ::write(report[1], walked.data(), walked.size());
    ::_exit(written == static_cast<ssize_t>(walked.size()) ? 0 : 3);
  }
  ::close(report[1]);
  std::string walked;
  char buffer[4096];
  for (ssize_t n; (n = ::read(report[0], buffer, sizeof buffer)) > 0;) walked.append(buffer, static_cast<std::size_t>(n));
  ::close(report[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 2) GTEST_SKIP() << "no mount namespace to be had";
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  const std::string t = top.string();
  EXPECT_EQ(walked, t + "\n" + t + "/a\n" + t + "/a/b again\n" + t + "/c\n");
}

// A top that cannot be read is given with why, and nothing below it.
TEST(DirectoryTree, GivesATopThatCannotBeReadWithItsFailure) {
  TempDirectory dir{"kolp-tree"};
  writeFile(dir / "file", "not a directory");
  for (const std::string& top : {dir / "gone", dir / "file"}) {
    const std::vector<TreeDirectory> walked = walk(top);
    ASSERT_EQ(walked.size(), 1u) << top;
    EXPECT_EQ(walked[0].path, top);
    EXPECT_TRUE(walked[0].failure.has_value()) << top;
  }
}

}  // namespace
}  // namespace kolp
