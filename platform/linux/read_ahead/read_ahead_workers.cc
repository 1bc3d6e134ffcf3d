#include "platform/linux/read_ahead/read_ahead_workers.h"

#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <system_error>

#include "platform/linux/process/descriptor_tables.h"

namespace kolp {

ReadAheadWorkers::ReadAheadWorkers(int count, bool ownTables) : ownTables_(ownTables) {
  sigset_t every;
  sigset_t previous;
  ::sigfillset(&every);
  ::pthread_sigmask(SIG_BLOCK, &every, &previous);
  for (std::size_t i = 0; i < static_cast<std::size_t>(std::max(count, 1)); ++i) {
    try {
      threads_.emplace_back([this, i] { run(i); });
    } catch (const std::system_error&) {
      break;
    }
  }
  ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

ReadAheadWorkers::~ReadAheadWorkers() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  workToDo_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

void ReadAheadWorkers::offer(Window& window) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (window.offered_ || window.withdrawn_) return;
  window.offered_ = true;
  offered_.push_back(&window);
  workToDo_.notify_one();
}

void ReadAheadWorkers::withdraw(Window& window) {
  std::unique_lock<std::mutex> lock(mutex_);
  window.withdrawn_ = true;
  if (window.offered_) {
    offered_.erase(std::find(offered_.begin(), offered_.end(), &window));
    window.offered_ = false;
  }
  workDone_.wait(lock, [&] { return window.busy_ == 0; });
}

// One batch of a window at a time: a window with more queued offers itself again behind the
// others, so the passes under way share the workers. A worker whose table cannot be its own
// after all shares the process's, as every worker does without tables of their own.
void ReadAheadWorkers::run(std::size_t worker) {
  if (ownTables_) takeOwnTable();
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    workToDo_.wait(lock, [this] { return stopping_ || !offered_.empty(); });
    if (stopping_) return;
    Window& window = *offered_.front();
    offered_.pop_front();
    window.offered_ = false;
    ++window.busy_;
    lock.unlock();
    window.work(worker);
    lock.lock();
    if (--window.busy_ == 0 && window.withdrawn_) workDone_.notify_all();
  }
}

}  // namespace kolp
