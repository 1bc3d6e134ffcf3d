#pragma once
// A thread on a table of descriptors of its own, as a worker of the read-ahead takes one
// (platform/linux/process/descriptor_tables.h), that runs the work a test hands it one piece at
// a time while the test's thread waits: a test opens and closes on the shared table between
// the pieces, and looks at both tables. Like a worker, it takes no signal.

#include <pthread.h>
#include <signal.h>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <type_traits>

#include "platform/linux/process/descriptor_tables.h"

namespace kolp {

class OwnTableThread {
 public:
  OwnTableThread() {
    sigset_t every;
    sigset_t previous;
    ::sigfillset(&every);
    ::pthread_sigmask(SIG_BLOCK, &every, &previous);
    thread_ = std::thread([this] { serve(); });
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    table_ = run([] { return tableHere(); });
  }
  ~OwnTableThread() { end(); }
  OwnTableThread(const OwnTableThread&) = delete;
  OwnTableThread& operator=(const OwnTableThread&) = delete;

  // The thread's table: 0 when the host would not give it one of its own.
  std::uint64_t table() const { return table_; }

  // Runs `work` on the thread and gives what it gives.
  template <typename Work>
  auto run(Work work) -> decltype(work()) {
    if constexpr (std::is_void_v<decltype(work())>) {
      hand([&] { work(); });
    } else {
      decltype(work()) result{};
      hand([&] { result = work(); });
      return result;
    }
  }

  // Ends the thread, which closes what is left on its table.
  void end() {
    if (!thread_.joinable()) return;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ending_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }

 private:
  void hand(std::function<void()> work) {
    std::unique_lock<std::mutex> lock(mutex_);
    work_ = std::move(work);
    changed_.notify_all();
    changed_.wait(lock, [this] { return !work_; });
  }

  void serve() {
    takeOwnTable();
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      changed_.wait(lock, [this] { return ending_ || work_; });
      if (!work_) return;
      work_();
      work_ = nullptr;
      changed_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::function<void()> work_;
  bool ending_ = false;
  std::uint64_t table_ = 0;
  std::thread thread_;
};

}  // namespace kolp
