// The tables of descriptors of the read-ahead's workers: a thread on a table of its own reaches
// the shared table's descriptors through duplicates of its own, never through a stale one, and
// closes them on its own table; a host that refuses leaves every thread on the shared table.
#include "platform/linux/process/descriptor_tables.h"

#include <fcntl.h>
#include <seccomp.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "testing/own_table_thread.h"
#include "testing/temp_directory.h"

namespace kolp {
namespace {

ino_t inodeOf(int fd) {
  struct stat info {};
  return ::fstat(fd, &info) == 0 ? info.st_ino : 0;
}

bool isOpen(int fd) { return ::fcntl(fd, F_GETFD) >= 0; }

int openFile(const std::string& path) { return ::open(path.c_str(), O_RDONLY | O_CLOEXEC); }

class DescriptorTables : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!ownTablesWork()) GTEST_SKIP() << "this host gives threads no table of their own";
    one_ = directory_ / "one";
    two_ = directory_ / "two";
    writeFile(one_, "the first file");
    writeFile(two_, "the second file");
  }
  TempDirectory directory_;
  struct stat info_ {};
  std::string one_;
  std::string two_;
};

// The worker's table holds the standard streams and nothing else of the shared one: the shared
// number is no longer that file there, and its duplicate is the very file, taken once.
TEST_F(DescriptorTables, AThreadOfItsOwnTableReachesASharedDescriptorThroughItsOwnDuplicate) {
  const int fd = openFile(one_);
  ASSERT_GE(fd, 3);
  const SharedDescriptor shared(fd);
  EXPECT_EQ(tableHere(), 0u);
  EXPECT_EQ(descriptorHere(shared), fd) << "the shared table uses the number itself";
  OwnTableThread worker;
  ASSERT_NE(worker.table(), 0u);
  OwnTableThread other;
  EXPECT_NE(other.table(), worker.table());
  const ino_t file = inodeOf(fd);
  EXPECT_NE(worker.run([&] { return inodeOf(fd); }), file) << "the shared number is not that file on the own table";
  EXPECT_TRUE(worker.run([] { return isOpen(0) && isOpen(1) && isOpen(2); }));
  const int here = worker.run([&] { return descriptorHere(shared); });
  ASSERT_GE(here, 0);
  EXPECT_EQ(worker.run([&] { return inodeOf(here); }), inodeOf(fd));
  EXPECT_EQ(worker.run([&] { return descriptorHere(shared); }), here) << "kept, not taken again";
  EXPECT_EQ(worker.run([] { return duplicatesHere(); }), 1u);
  char byte = 0;
  EXPECT_EQ(worker.run([&] { return ::pread(here, &byte, 1, 4); }), 1);
  EXPECT_EQ(byte, 'f');
  ::close(fd);
  EXPECT_EQ(descriptorHere(SharedDescriptor()), -1);
  EXPECT_EQ(errno, EBADF);
}

// The number of a descriptor closed is the next one opened; its holder is another, and so is
// the duplicate.
TEST_F(DescriptorTables, ADuplicateWhoseHolderIsGoneIsNeverHandedToANewHolderOfTheSameNumber) {
  OwnTableThread worker;
  const int first = openFile(one_);
  ASSERT_GE(first, 0);
  std::optional<SharedDescriptor> holder(std::in_place, first);
  const int firstHere = worker.run([&] { return descriptorHere(*holder); });
  EXPECT_EQ(worker.run([&] { return inodeOf(firstHere); }), inodeOf(first));
  const ino_t firstFile = inodeOf(first);
  holder.reset();
  ::close(first);
  const int second = openFile(two_);
  ASSERT_EQ(second, first) << "the number is reused";
  const SharedDescriptor newHolder(second);
  const int secondHere = worker.run([&] { return descriptorHere(newHolder); });
  ASSERT_GE(secondHere, 0);
  EXPECT_EQ(worker.run([&] { return inodeOf(secondHere); }), inodeOf(second));
  EXPECT_NE(inodeOf(second), firstFile);
  ::close(second);
}

// Past the duplicates kept, the one used longest ago is closed on the worker's own table; the
// shared table keeps every descriptor, and the holder gets a new duplicate at its next use.
TEST_F(DescriptorTables, TheDuplicateUsedLongestAgoIsClosedOnItsOwnTableOnly) {
  OwnTableThread worker;
  std::vector<int> fds;
  std::vector<SharedDescriptor> holders;
  for (std::size_t i = 0; i <= duplicatesKept; ++i) {
    fds.push_back(openFile(i % 2 == 0 ? one_ : two_));
    ASSERT_GE(fds.back(), 0);
    holders.emplace_back(fds.back());
  }
  std::vector<int> here(holders.size(), -1);
  for (std::size_t i = 0; i < duplicatesKept; ++i) here[i] = worker.run([&] { return descriptorHere(holders[i]); });
  worker.run([&] { descriptorHere(holders[0]); });  // the first is used again: the second is the oldest
  here.back() = worker.run([&] { return descriptorHere(holders.back()); });
  EXPECT_EQ(worker.run([] { return duplicatesHere(); }), duplicatesKept);
  EXPECT_FALSE(worker.run([&] { return isOpen(here[1]); })) << "the oldest closed on the worker's table";
  EXPECT_TRUE(worker.run([&] { return isOpen(here[0]) && isOpen(here.back()); }));
  for (int fd : fds) EXPECT_TRUE(isOpen(fd)) << "the shared table keeps " << fd;
  const int again = worker.run([&] { return descriptorHere(holders[1]); });
  EXPECT_EQ(worker.run([&] { return inodeOf(again); }), inodeOf(fds[1]));
  for (int fd : fds) ::close(fd);
}

// A thread that ends closes its table with whatever it kept: the shared table loses nothing.
TEST_F(DescriptorTables, AThreadThatEndsTakesItsDuplicatesWithIt) {
  const int fd = openFile(one_);
  const SharedDescriptor shared(fd);
  {
    OwnTableThread worker;
    EXPECT_GE(worker.run([&] { return descriptorHere(shared); }), 0);
  }
  EXPECT_TRUE(isOpen(fd));
  ::close(fd);
}

// What the keeper makes for a thread of a table of its own lies on the shared table, where that
// thread reaches it by a duplicate and every other thread by its number; the keeper closes it
// there too. On a thread of the keeper's table the work is done right there.
TEST_F(DescriptorTables, TheKeeperMakesAndClosesOnTheSharedTableForAThreadOfItsOwnTable) {
  TableKeeper keeper;
  EXPECT_EQ(keeper.table(), 0u);
  OwnTableThread worker;
  int made = -1;
  std::thread::id ranOn;
  worker.run([&] { keeper.run([&] { made = openFile(one_); ranOn = std::this_thread::get_id(); }); });
  ASSERT_GE(made, 0);
  EXPECT_NE(ranOn, std::this_thread::get_id());
  EXPECT_EQ(inodeOf(made), ::stat(one_.c_str(), &info_) == 0 ? info_.st_ino : 0) << "on the shared table";
  const SharedDescriptor shared(made);
  EXPECT_EQ(worker.run([&] { return inodeOf(descriptorHere(shared)); }), inodeOf(made));
  worker.run([&] { keeper.run([&] { ::close(made); }); });
  EXPECT_FALSE(isOpen(made)) << "closed on the shared table";
  keeper.run([&] { ranOn = std::this_thread::get_id(); });
  EXPECT_EQ(ranOn, std::this_thread::get_id());
}

// Where the host refuses a system call the tables need (a filter of system calls, as a
// container may have; an older kernel lacks them the same way), the probe says so and a
// thread that asks for a table of its own stays on the shared table, which it reaches by the
// numbers themselves. The filter is this test thread's own, inherited by the threads it starts.
TEST(DescriptorTablesRefused, LeaveEveryThreadOnTheSharedTable) {
  struct Refusal {
    const char* call;
    int error;
  };
  for (const Refusal& refusal : {Refusal{"close_range", ENOSYS}, Refusal{"pidfd_getfd", EPERM},
                                 Refusal{"pidfd_open", ENOSYS}}) {
    SCOPED_TRACE(refusal.call);
    const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    bool probed = true;
    bool taken = true;
    int here = -1;
    std::thread filtered([&] {
      ASSERT_EQ(::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0), 0);
      scmp_filter_ctx filter = ::seccomp_init(SCMP_ACT_ALLOW);
      ASSERT_NE(filter, nullptr);
      ASSERT_EQ(::seccomp_rule_add(filter, SCMP_ACT_ERRNO(refusal.error), ::seccomp_syscall_resolve_name(refusal.call), 0), 0);
      ASSERT_EQ(::seccomp_load(filter), 0);
      ::seccomp_release(filter);
      probed = probeOwnTables();
      if (std::string(refusal.call) == "close_range") {
        taken = takeOwnTable();
        here = descriptorHere(SharedDescriptor(fd));
      }
    });
    filtered.join();
    EXPECT_FALSE(probed);
    if (std::string(refusal.call) == "close_range") {
      EXPECT_FALSE(taken);
      EXPECT_EQ(here, fd);
    }
    ::close(fd);
  }
}

}  // namespace
}  // namespace kolp
