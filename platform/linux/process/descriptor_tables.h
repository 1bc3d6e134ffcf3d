#pragma once
// Tables of descriptors of their own for the read-ahead's worker threads. The threads of a
// process share one table of open descriptors, and every open and close takes that table's
// one lock: with eight workers opening and closing small documents at once, most of their time
// in the kernel went to waiting for it (docs/performance.md, "Tables of descriptors of their
// own"). So a worker takes a table of its own when it starts, and its opens and closes wait for
// no other thread's.
//
// A descriptor is a number in one table. A worker's own table holds nothing of the shared one
// but the standard streams, so a number of the shared table means nothing there (or another
// file), and a number made there means nothing on the shared table: nothing opened on a
// worker's table is used or closed on another thread's. What a worker needs of the shared table
// (the directory it opens documents in, the wakes that end a wait for a reader process, the
// sockets of the reader processes, which a TableKeeper makes there) it reaches through
// descriptorHere, which gives it a duplicate on its own table.
//
// The thread-group leader, the program's main thread, keeps the shared table, as do the threads
// that run passes and every thread that takes no table of its own; a duplicate is taken from
// the leader's table (pidfd_getfd), which a thread of the same process may always do.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

namespace kolp {

// Whether threads can take tables of their own on this host: they cannot where the system
// calls are missing (a kernel older than 5.9) or refused (a container's filter of system
// calls), and the workers then share the process's table. Decided once, the first time it is
// asked, by a thread that takes a table of its own and duplicates a descriptor of the shared
// table there; ask before the workers start.
bool ownTablesWork();
// The probe itself, made afresh on a new thread, which ownTablesWork makes once.
bool probeOwnTables();

// Makes the calling thread's table of descriptors its own, holding the standard streams only;
// false when the host refuses (the thread shares the table then, as before). For a thread that
// holds no descriptor of the shared table by its number, and that takes no signal: a handler
// run on it would write its wake to a number of the shared table. Once taken, it stays the
// thread's until the thread ends, which closes whatever is left on it.
bool takeOwnTable();

// The table of the calling thread: 0 for the shared table, else a number no other table had.
std::uint64_t tableHere();

// A descriptor of the shared table that threads with tables of their own use too. The
// descriptor stays its holder's, open as long as any thread may use it; each holder has an id
// of its own, never reused, since the number is reused as soon as the descriptor is closed.
class SharedDescriptor {
 public:
  SharedDescriptor() = default;
  explicit SharedDescriptor(int fd);

  // The number on the shared table; -1 for none.
  int shared() const { return fd_; }

 private:
  friend int descriptorHere(const SharedDescriptor& shared);
  int fd_ = -1;
  std::uint64_t holder_ = 0;
};

// How many duplicates of shared descriptors a thread keeps: more than the passes of a tree run
// use at once (a directory each, with the readers' two wakes), so that a worker moving from one
// directory's documents to another's takes no new duplicate each time.
constexpr std::size_t duplicatesKept = 64;

// The descriptor that stands for `shared` on the calling thread's table: the shared number
// itself on a thread that shares the table, else this thread's duplicate of it, taken at the
// first use and kept; once duplicatesKept are kept, the one used longest ago is closed first
// (on this thread: it is of this table). -1, errno set, when `shared` is none or no duplicate
// could be taken (EMFILE when this table is full).
int descriptorHere(const SharedDescriptor& shared);

// How many duplicates the calling thread keeps now.
std::size_t duplicatesHere();

// A thread that stays on the table of the thread that made it (the shared table, made by a
// thread of the shared table), and runs there the work that must make or close descriptors on
// that table for threads of tables of their own: what it makes there, they reach by
// duplicates. It takes no signal. Where the host gives no thread, the work runs on the
// thread that asks.
class TableKeeper {
 public:
  TableKeeper();
  ~TableKeeper();
  TableKeeper(const TableKeeper&) = delete;
  TableKeeper& operator=(const TableKeeper&) = delete;

  // The keeper's table (tableHere()).
  std::uint64_t table() const { return table_; }
  // Runs `work` on the keeper's table, and returns once it is done: on this thread when it is
  // of that table (or there is no keeper's thread), else on the keeper's thread.
  void run(const std::function<void()>& work);

 private:
  void serve();

  const std::uint64_t table_;
  std::mutex mutex_;
  std::condition_variable changed_;
  const std::function<void()>* work_ = nullptr;
  bool ending_ = false;
  std::thread thread_;
};

}  // namespace kolp
