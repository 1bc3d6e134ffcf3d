#include "platform/linux/process/descriptor_tables.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <system_error>
#include <thread>
#include <vector>

#if defined(__SANITIZE_THREAD__)
#define KOLP_TABLES_THREAD_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define KOLP_TABLES_THREAD_SANITIZED 1
#endif
#endif

namespace kolp {

namespace {

// ThreadSanitizer keeps one record of each descriptor number for the whole process: with
// tables of their own, one number is two files at once, and it takes the use of one and the
// close of the other for a race. A build with it keeps every thread on the shared table.
#ifdef KOLP_TABLES_THREAD_SANITIZED
constexpr bool ownTablesBuilt = false;
#else
constexpr bool ownTablesBuilt = true;
#endif

std::atomic<std::uint64_t> nextHolder{1};
std::atomic<std::uint64_t> nextTable{1};

// What a thread with a table of its own holds on it to reach the shared table: the process's
// pidfd, and the duplicates it took, each under the id of its holder.
struct ThreadTable {
  struct Duplicate {
    std::uint64_t holder;
    int fd;
    std::uint64_t lastUse;
  };
  std::uint64_t id = 0;  // 0: the shared table
  int process = -1;      // a pidfd of the thread-group leader, on this table
  std::vector<Duplicate> duplicates;
  std::uint64_t uses = 0;

  ThreadTable() = default;
  ThreadTable(const ThreadTable&) = delete;
  ThreadTable& operator=(const ThreadTable&) = delete;
  // At the thread's end, on its own table.
  ~ThreadTable() {
    for (const Duplicate& duplicate : duplicates) ::close(duplicate.fd);
    if (process >= 0) ::close(process);
  }
};

thread_local ThreadTable threadTable;

// Closing every descriptor but the standard streams unshares the table in the same call, and
// copies nothing else into it: no duplicate of a pipe's end or of a reader's socket stays open
// on a worker, where it would keep the other end from ever seeing it closed, and a number of
// the shared table used on a worker by mistake meets no file rather than a stale copy.
bool unshareTable() { return ::syscall(SYS_close_range, 3U, ~0U, CLOSE_RANGE_UNSHARE) == 0; }

// On a thread that takes a table of its own: whether a descriptor of the shared table reaches
// it, the very file.
bool probeOnThread(int sharedFd, const struct stat& sharedInfo) {
  if (!takeOwnTable()) return false;
  const int here = descriptorHere(SharedDescriptor(sharedFd));
  struct stat info {};
  return here >= 0 && ::fstat(here, &info) == 0 && info.st_dev == sharedInfo.st_dev &&
         info.st_ino == sharedInfo.st_ino;
}

}  // namespace

// The probe's thread takes no signal, as the workers do: a handler run there would write to a
// number of the shared table on a table of its own.
bool probeOwnTables() {
  const int sharedFd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  struct stat sharedInfo {};
  if (sharedFd < 0 || ::fstat(sharedFd, &sharedInfo) != 0) {
    if (sharedFd >= 0) ::close(sharedFd);
    return false;
  }
  bool works = false;
  sigset_t every;
  sigset_t previous;
  ::sigfillset(&every);
  ::pthread_sigmask(SIG_BLOCK, &every, &previous);
  try {
    std::thread([&] { works = probeOnThread(sharedFd, sharedInfo); }).join();
  } catch (const std::system_error&) {
    works = false;
  }
  ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  ::close(sharedFd);
  return works;
}

bool ownTablesWork() {
  static const bool works = probeOwnTables();
  return works;
}

// The pidfd is opened once the table is the thread's, so that it lies there.
bool takeOwnTable() {
  ThreadTable& table = threadTable;
  if (table.id != 0) return true;
  if (!ownTablesBuilt || !unshareTable()) return false;
  table.id = nextTable++;
  table.process = static_cast<int>(::syscall(SYS_pidfd_open, ::getpid(), 0));
  return true;
}

std::uint64_t tableHere() { return threadTable.id; }

SharedDescriptor::SharedDescriptor(int fd) : fd_(fd), holder_(fd >= 0 ? nextHolder++ : 0) {}

int descriptorHere(const SharedDescriptor& shared) {
  ThreadTable& table = threadTable;
  if (shared.fd_ < 0) {
    errno = EBADF;
    return -1;
  }
  if (table.id == 0) return shared.fd_;
  ++table.uses;
  for (ThreadTable::Duplicate& duplicate : table.duplicates) {
    if (duplicate.holder == shared.holder_) {
      duplicate.lastUse = table.uses;
      return duplicate.fd;
    }
  }
  if (table.process < 0) {
    errno = EBADF;
    return -1;
  }
  const int fd = static_cast<int>(::syscall(SYS_pidfd_getfd, table.process, shared.fd_, 0));
  if (fd < 0) return -1;
  if (table.duplicates.size() >= duplicatesKept) {
    auto oldest = std::min_element(table.duplicates.begin(), table.duplicates.end(),
                                   [](const auto& one, const auto& other) { return one.lastUse < other.lastUse; });
    ::close(oldest->fd);
    table.duplicates.erase(oldest);
  }
  table.duplicates.push_back({shared.holder_, fd, table.uses});
  return fd;
}

std::size_t duplicatesHere() { return threadTable.duplicates.size(); }

TableKeeper::TableKeeper() : table_(tableHere()) {
  sigset_t every;
  sigset_t previous;
  ::sigfillset(&every);
  ::pthread_sigmask(SIG_BLOCK, &every, &previous);
  try {
    thread_ = std::thread([this] { serve(); });
  } catch (const std::system_error&) {
    // No thread: the work runs where it is asked for.
  }
  ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

TableKeeper::~TableKeeper() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ending_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

// One piece of work at a time: the others wait their turn.
void TableKeeper::run(const std::function<void()>& work) {
  if (tableHere() == table_ || !thread_.joinable()) {
    work();
    return;
  }
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return work_ == nullptr; });
  work_ = &work;
  changed_.notify_all();
  changed_.wait(lock, [&] { return work_ != &work; });
}

void TableKeeper::serve() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return ending_ || work_ != nullptr; });
    if (work_ == nullptr) return;
    (*work_)();
    work_ = nullptr;
    changed_.notify_all();
  }
}

}  // namespace kolp
