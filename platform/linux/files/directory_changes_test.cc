#include "platform/linux/files/directory_changes.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "testing/temp_directory.h"

namespace kolp {
namespace {

namespace fs = std::filesystem;

// A directory of a file system that only this kernel changes (the test's own temporary one),
// watched through the descriptor the Linux files hold.
class WatchedDirectory : public ::testing::Test {
 protected:
  void SetUp() override {
    writeFile(dir_ / "MEMO.TXT", "Subject: a memo\r\n");
    writeFile(dir_ / "NOTE.TXT", "Subject: a note\r\n");
    fd_ = ::open(dir_.str().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd_, 0);
    changes_ = DirectoryChanges::watch(fd_);
    if (!changes_) GTEST_SKIP() << "the temporary directory's changes cannot be watched here";
  }
  void TearDown() override {
    changes_.reset();
    if (fd_ >= 0) ::close(fd_);
  }
  bool memoUnchangedSince(std::uint64_t moment) { return changes_->unchangedSince(moment, "MEMO.TXT", "MEMO.TXT"); }
  // A moment taken once what the queue held has been looked at, as at every take of the pass.
  std::uint64_t momentAfterALook() {
    changes_->unchangedSince(0, "", "");
    return changes_->now();
  }

  TempDirectory dir_{"kolp-changes"};
  int fd_ = -1;
  std::unique_ptr<DirectoryChanges> changes_;
};

// Each change that can make the name lead to another file or the file hold other bytes counts
// for the names it touches, in any letter case, and for no other.
TEST_F(WatchedDirectory, TellsTheChangesOfANameAndOnlyOfIt) {
  const std::vector<std::pair<const char*, std::function<void()>>> changes = {
      {"rewritten in place", [&] { writeFile(dir_ / "MEMO.TXT", "Subject: rewritten\r\n"); }},
      {"appended to", [&] { std::ofstream(dir_ / "MEMO.TXT", std::ios::app) << "more\r\n"; }},
      {"given other permissions", [&] { fs::permissions(dir_ / "MEMO.TXT", fs::perms::owner_read); }},
      {"removed", [&] { fs::remove(dir_ / "MEMO.TXT"); }},
      {"replaced by a rename", [&] {
         writeFile(dir_ / "NEW.TMP", "Subject: new\r\n");
         fs::rename(dir_ / "NEW.TMP", dir_ / "MEMO.TXT");
       }},
      {"another spelling made", [&] { writeFile(dir_ / "memo.txt", "Subject: small letters\r\n"); }},
  };
  for (const auto& [what, change] : changes) {
    SCOPED_TRACE(what);
    writeFile(dir_ / "MEMO.TXT", "Subject: a memo\r\n");
    const std::uint64_t moment = momentAfterALook();
    EXPECT_TRUE(memoUnchangedSince(moment));
    change();
    EXPECT_FALSE(memoUnchangedSince(moment));
    EXPECT_TRUE(changes_->unchangedSince(moment, "NOTE.TXT", "NOTE.TXT"));
    // A moment taken after the change, once it has been looked at, looks back to no change.
    EXPECT_TRUE(memoUnchangedSince(momentAfterALook()));
    fs::remove(dir_ / "memo.txt");
  }
}

// Where the report must have a hidden name of its own beside the documents (on a file system
// that cannot make a file without one), its blocks, its creation and its rename into place
// change none of theirs.
TEST_F(WatchedDirectory, TheReportWrittenBesideTheDocumentsChangesNoneOfThem) {
  const std::uint64_t moment = momentAfterALook();
  writeFile(dir_ / ".CATALOG.1.1", "block after block\r\n");
  std::ofstream(dir_ / ".CATALOG.1.1", std::ios::app) << "and another\r\n";
  EXPECT_TRUE(memoUnchangedSince(moment));
  fs::rename(dir_ / ".CATALOG.1.1", dir_ / "CATALOG");
  EXPECT_TRUE(memoUnchangedSince(moment));
  EXPECT_FALSE(changes_->unchangedSince(moment, "CATALOG", "CATALOG"));
}

// A change of the directory itself may change what any name leads to.
TEST_F(WatchedDirectory, AChangeOfTheDirectoryItselfCountsForEveryName) {
  const std::uint64_t moment = momentAfterALook();
  fs::permissions(dir_.path(), fs::perms::owner_all | fs::perms::group_read);
  EXPECT_FALSE(memoUnchangedSince(moment));
  EXPECT_TRUE(memoUnchangedSince(momentAfterALook()));
}

TEST(DirectoryChanges, WatchesNoFileSystemThatOthersThanThisKernelMayChange) {
  // /proc stands for every file system of the kind: its files change without a write here.
  int proc = ::open("/proc", O_PATH | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(proc, 0);
  EXPECT_EQ(DirectoryChanges::watch(proc), nullptr);
  ::close(proc);
  EXPECT_EQ(DirectoryChanges::watch(-1), nullptr);
}

}  // namespace
}  // namespace kolp
