#pragma once
// The worker threads of the read-ahead of documents, which serve the windows of any number of
// index passes at once: the one pass of a run in one directory, or the passes of the
// directories of a tree cataloged in one run, each on a thread of its own. A window that has
// documents queued is offered to the workers; each worker in turn takes the window offered
// longest ago and makes one batch of its documents ready, so the documents of many
// directories are read by one bounded set of threads, as a walker feeds its searchers.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace kolp {

class ReadAheadWorkers {
 public:
  // The read-ahead of one pass as the workers see it.
  class Window {
   public:
    virtual ~Window() = default;
    // Makes one batch of the window's queued documents ready on worker `worker` (0 to
    // count() - 1), and offers the window again when it leaves documents queued. A window
    // offered with none queued does nothing.
    virtual void work(std::size_t worker) = 0;

   private:
    friend class ReadAheadWorkers;
    // Under the workers' lock.
    bool offered_ = false;
    bool withdrawn_ = false;
    int busy_ = 0;  // workers at its work now
  };

  // Starts `count` threads (at least one is asked for), which take no signal: the end request,
  // Ctrl-C and the rest reach the threads that run the passes, as they do without the
  // read-ahead. A machine that gives fewer threads than asked for gets the read-ahead of
  // those it gives; with none, every document is opened by its pass. With `ownTables`, each
  // thread takes a table of descriptors of its own as it starts (descriptor_tables.h), so
  // that its opens and closes never wait for another thread's; else they share the
  // process's.
  ReadAheadWorkers(int count, bool ownTables);
  // Stops and joins the threads; every window has been withdrawn.
  ~ReadAheadWorkers();
  ReadAheadWorkers(const ReadAheadWorkers&) = delete;
  ReadAheadWorkers& operator=(const ReadAheadWorkers&) = delete;

  // The threads there are.
  std::size_t count() const { return threads_.size(); }
  // The window has documents queued: a worker is set to it, unless one is already due to be,
  // or it has been withdrawn.
  void offer(Window& window);
  // The window is offered no more; returns once no worker works on it.
  void withdraw(Window& window);

 private:
  void run(std::size_t worker);

  std::mutex mutex_;
  std::condition_variable workToDo_;
  std::condition_variable workDone_;
  std::deque<Window*> offered_;
  bool stopping_ = false;
  bool ownTables_;
  std::vector<std::thread> threads_;
};

}  // namespace kolp
