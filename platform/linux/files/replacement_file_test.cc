#include "platform/linux/files/replacement_file.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/linux/files/linux_files.h"
#include "testing/temp_directory.h"

namespace kolp {
namespace {

namespace fs = std::filesystem;

constexpr uid_t nobody = 65534;
constexpr gid_t nogroup = 65534;

// The directory's descriptor, for the time of a test.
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

std::vector<std::string> entriesOf(const TempDirectory& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir.path())) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// Writes the bytes to the replacement and gives it the name; the file's status afterwards.
struct stat replaceWith(int directoryFd, const std::string& entry, const std::string& bytes,
                        ReplacementFile::Start start = ReplacementFile::Start::unnamed) {
  ReplacementFile replacement;
  int fd = -1;
  EXPECT_EQ(replacement.create(directoryFd, entry, fd, start), 0);
  EXPECT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  EXPECT_EQ(replacement.takeName(), 0);
  ::close(fd);
  struct stat info {};
  ::fstatat(directoryFd, entry.c_str(), &info, AT_SYMLINK_NOFOLLOW);
  return info;
}

// A replaced file gives the new one its permission bits and its group; a new one gets 0666
// less the umask, as any file. Set-id bits are not carried over.
TEST(ReplacementFile, TakesTheRightsAndTheGroupOfTheFileItReplaces) {
  struct Case {
    const char* what;
    bool old;
    mode_t oldMode;
    gid_t oldGroup;
    mode_t umask;
    mode_t newMode;
  };
  const gid_t mine = ::getegid();
  // Root may give a file any group; another user tries the case with a group of their own.
  const gid_t other = ::geteuid() != 0 ? mine : mine == nogroup ? 0 : nogroup;
  const Case cases[] = {
      {"no old file", false, 0, 0, 022, 0644},
      {"no old file, a private umask", false, 0, 0, 077, 0600},
      {"a private old file", true, 0600, mine, 022, 0600},
      {"an old file for another group", true, 0640, other, 022, 0640},
      {"an old file open to all, a private umask", true, 0666, mine, 077, 0666},
      {"an old read-only file", true, 0444, mine, 022, 0444},
      {"an old file with set-id bits", true, 06755, mine, 022, 0755},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDirectory dir{"kolp-replace"};
    OpenDirectory directory(dir);
    if (c.old) {
      writeFile(dir / "CATALOG", "old");
      ASSERT_EQ(::chown((dir / "CATALOG").c_str(), static_cast<uid_t>(-1), c.oldGroup), 0);
      ASSERT_EQ(::chmod((dir / "CATALOG").c_str(), c.oldMode), 0);
    }
    const mode_t saved = ::umask(c.umask);
    struct stat info = replaceWith(directory.fd(), "CATALOG", "new");
    ::umask(saved);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(info.st_mode & 07777, c.newMode);
    EXPECT_EQ(info.st_gid, c.old ? c.oldGroup : mine);
    EXPECT_EQ(readFile(dir / "CATALOG"), "new");
    EXPECT_EQ(entriesOf(dir), std::vector<std::string>{"CATALOG"});
  }
}

// Until it takes the name, the entry stays exactly as it was: its bytes, rights and links.
// Made without a name, the new file shows nowhere in the directory meanwhile; made under the
// hidden name (where the file system cannot do without one), it stands there, and is removed
// when it is let go before it takes the name.
TEST(ReplacementFile, LeavesTheEntryAsItWasUntilItTakesTheName) {
  for (ReplacementFile::Start start : {ReplacementFile::Start::unnamed, ReplacementFile::Start::hidden}) {
    SCOPED_TRACE(start == ReplacementFile::Start::unnamed ? "made without a name" : "made under the hidden name");
    TempDirectory dir{"kolp-replace"};
    OpenDirectory directory(dir);
    writeFile(dir / "CATALOG", "the catalog of an earlier run");
    ASSERT_EQ(::chmod((dir / "CATALOG").c_str(), 0640), 0);
    fs::create_hard_link(dir / "CATALOG", dir / "LINKED");
    struct stat before {};
    ASSERT_EQ(::stat((dir / "CATALOG").c_str(), &before), 0);
    {
      ReplacementFile replacement;
      int fd = -1;
      ASSERT_EQ(replacement.create(directory.fd(), "CATALOG", fd, start), 0);
      ASSERT_EQ(::write(fd, "half", 4), 4);
      std::vector<std::string> during = entriesOf(dir);
      if (start == ReplacementFile::Start::unnamed) {
        EXPECT_EQ(during, (std::vector<std::string>{"CATALOG", "LINKED"}));
      } else {
        ASSERT_EQ(during.size(), 3u);
        EXPECT_EQ(during[0].rfind(".CATALOG.", 0), 0u) << during[0] << ": a hidden name beside the entry";
        EXPECT_EQ(readFile(dir / during[0]), "half");
      }
      ASSERT_TRUE(replacement.replaced());
      EXPECT_EQ(replacement.replaced()->st_ino, before.st_ino);
      ::close(fd);
    }
    struct stat after {};
    ASSERT_EQ(::stat((dir / "CATALOG").c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
    EXPECT_EQ(after.st_nlink, 2u);
    EXPECT_EQ(readFile(dir / "CATALOG"), "the catalog of an earlier run");
    EXPECT_EQ(entriesOf(dir), (std::vector<std::string>{"CATALOG", "LINKED"}));

    // Replaced, the entry is the new file; the old one lives on under its other link.
    replaceWith(directory.fd(), "CATALOG", "new", start);
    EXPECT_EQ(readFile(dir / "CATALOG"), "new");
    EXPECT_EQ(readFile(dir / "LINKED"), "the catalog of an earlier run");
    EXPECT_EQ(entriesOf(dir), (std::vector<std::string>{"CATALOG", "LINKED"}));
  }
}

// Whatever stands under the hidden names it tries or under the entry is never followed: a
// link planted under the name it would make first is passed by, and a link under the entry
// is replaced, its target untouched, and gives the new file no rights of its own.
TEST(ReplacementFile, FollowsNoLinkPlantedUnderEitherName) {
  for (ReplacementFile::Start start : {ReplacementFile::Start::unnamed, ReplacementFile::Start::hidden}) {
    SCOPED_TRACE(start == ReplacementFile::Start::unnamed ? "made without a name" : "made under the hidden name");
    TempDirectory dir{"kolp-replace"};
    TempDirectory elsewhere{"kolp-replace"};
    OpenDirectory directory(dir);
    writeFile(elsewhere / "PRECIOUS", "keep me");
    ASSERT_EQ(::chmod((elsewhere / "PRECIOUS").c_str(), 0600), 0);
    const std::string firstHidden = ".CATALOG." + std::to_string(::getpid()) + ".0";
    fs::create_symlink(elsewhere / "PRECIOUS", dir / firstHidden);
    fs::create_symlink(elsewhere / "PRECIOUS", dir / "CATALOG");
    const mode_t saved = ::umask(022);
    struct stat info = replaceWith(directory.fd(), "CATALOG", "new", start);
    ::umask(saved);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(info.st_mode & 07777, 0644u);
    EXPECT_EQ(readFile(dir / "CATALOG"), "new");
    EXPECT_EQ(readFile(elsewhere / "PRECIOUS"), "keep me");
    EXPECT_TRUE(fs::is_symlink(dir / firstHidden));
    EXPECT_EQ(entriesOf(dir), (std::vector<std::string>{firstHidden, "CATALOG"}));
  }
}

TEST(ReplacementFile, CannotReplaceADirectory) {
  TempDirectory dir{"kolp-replace"};
  OpenDirectory directory(dir);
  fs::create_directory(dir / "CATALOG");
  ReplacementFile replacement;
  int fd = -1;
  EXPECT_EQ(replacement.create(directory.fd(), "CATALOG", fd), EISDIR);
  EXPECT_EQ(fd, -1);
  EXPECT_EQ(entriesOf(dir), std::vector<std::string>{"CATALOG"});
}

// A user may give a file only a group of their own: a group the user is not in stays with
// the old file, and the new one has the user's group, with the rights all the same.
TEST(ReplacementFile, KeepsTheUsersOwnGroupWhereTheOldOnesCannotBeGiven) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as the user nobody";
  TempDirectory dir{"kolp-replace"};
  ASSERT_EQ(::chown(dir.path().c_str(), nobody, nogroup), 0);
  dir.openToEveryone();
  writeFile(dir / "CATALOG", "old");
  ASSERT_EQ(::chown((dir / "CATALOG").c_str(), nobody, 0), 0);  // root's group, not nobody's
  ASSERT_EQ(::chmod((dir / "CATALOG").c_str(), 0640), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::setgroups(0, nullptr) != 0 || ::setgid(nogroup) != 0 || ::setuid(nobody) != 0) ::_exit(2);
    const int directoryFd = ::open(dir.path().c_str(), O_PATH | O_DIRECTORY);
    ReplacementFile replacement;
    int fd = -1;
    if (replacement.create(directoryFd, "CATALOG", fd) != 0) ::_exit(3);
    if (::write(fd, "new", 3) != 3 || replacement.takeName() != 0) ::_exit(4);
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);
  struct stat info {};
  ASSERT_EQ(::stat((dir / "CATALOG").c_str(), &info), 0);
  EXPECT_EQ(readFile(dir / "CATALOG"), "new");
  EXPECT_EQ(info.st_uid, nobody);
  EXPECT_EQ(info.st_gid, nogroup);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
}

// The name is given only at the end: what stands under it then and cannot be replaced (a
// directory made meanwhile) stays, the new file is removed, and the host says why.
TEST(ReplacementFile, AReportThatCannotTakeItsNameIsRemovedWithTheHostsReason) {
  TempDirectory dir{"kolp-replace"};
  LinuxFiles files(dir.path());
  ShortFileName name;
  std::copy_n("CATALOG    ", 11, name.columns.begin());
  std::unique_ptr<HostFile> file;
  ASSERT_EQ(files.createForWriting(name, file), FileFailure::none);
  Block block;
  block.fill('R');
  ASSERT_EQ(file->writeBlock(block), FileFailure::none);
  fs::create_directory(dir / "CATALOG");
  EXPECT_EQ(file->keepUnderName(), FileFailure::cannotCreate);
  EXPECT_EQ(file->failureReason(), "cannot replace CATALOG: Is a directory");
  file.reset();
  EXPECT_TRUE(fs::is_directory(dir / "CATALOG"));
  EXPECT_EQ(entriesOf(dir), std::vector<std::string>{"CATALOG"});
}

}  // namespace
}  // namespace kolp
