#pragma once
// The window and the workers of the read-ahead of documents. While the pass works through
// the listing one document after the other, a few worker threads make the documents it names
// next ready (opened, their first chunk read), so that storage works on many documents at
// once. The pass takes each one in the listing's order, whatever order the workers finished
// them in; a document that was not read ahead, or that a worker could not make ready, is
// the pass's to open itself.
//
// Bounded: a fixed window of documents ahead, a fixed number of workers. An end of the run
// stops the workers and joins them: the reads under way are given up (DocumentReader::giveUp),
// each worker finishes the few documents it has opened and starts no other. Nothing is left
// open.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <thread>
#include <vector>

#include "platform/host_files.h"
#include "platform/linux/files/versioned_files.h"

namespace kolp {

struct ReadAheadSettings {
  int workers = 1;           // threads, 1 or more
  std::size_t window = 1;    // documents expected and not yet taken, at most
  std::size_t batch = 1;     // documents a worker opens before it reads the first of them
};

// The read-ahead for this machine, by the setting KOLP_READ_AHEAD (given here, nullptr when
// it is not set): "0" turns it off, and the pass reads one document after the other.
std::optional<ReadAheadSettings> readAheadSettings(const char* setting);

// Grows the process's table of open files to hold the window's documents and a few more. Called
// while the program is still one thread, before any run starts one (the print service's query
// does, at the terminal): a table that grows while threads share it waits for the kernel.
void reserveOpenFiles(const ReadAheadSettings& settings);

class DocumentReadAhead {
 public:
  using Settings = ReadAheadSettings;
  // The moment a worker begins on a document, for ReadyDocument::begunAt.
  using Moment = std::function<std::uint64_t()>;
  // The workers start with the first document expected; `reader`, which makes the documents
  // ready, stays the caller's and must outlive the read-ahead. `moment` is asked on the
  // workers' threads; without one, begunAt is 0.
  DocumentReadAhead(Settings settings, DocumentReader& reader, Moment moment = {});
  // Stops and joins the workers; whatever was made ready and not taken is closed.
  ~DocumentReadAhead();
  DocumentReadAhead(const DocumentReadAhead&) = delete;
  DocumentReadAhead& operator=(const DocumentReadAhead&) = delete;

  // The rest of the operations are for the one thread that runs the pass.

  // How many more documents the window may take now.
  std::size_t room() const;
  // Puts documents behind the ones expected before them, under the pass's names for them, as
  // many as the window takes (fewer than room() while a slot the pass let go is still being
  // read), and sets a worker to them. Gives the number taken. Handed over a good number at a
  // time, documents cost the pass one wake of a worker, not one each.
  std::size_t expect(std::span<const ShortFileName> names);
  // The document the pass opens now under `name`, when it is the next one expected under that
  // name and a worker has made it ready. Documents expected before it are forgotten: the pass
  // has gone past them. Waits while a worker is reading it. Nothing when the name was not
  // expected (nothing else changes then), or when no worker has started on it or it was left
  // to the pass (it is forgotten then as well).
  std::optional<ReadyDocument> take(const ShortFileName& name);
  // A file the pass took and is done with, and the note made of it, to be closed and freed on
  // the thread of the worker that made them (ReadyDocument::worker): a close is a system
  // call, and their memory is that worker's heap's, which a free on another thread takes the
  // heap's lock for; freed by whichever worker came next, the heaps grew with the number of
  // documents read (docs/performance.md). Any thread. What the workers have not let go yet
  // goes when the read-ahead stops.
  void letGo(std::size_t worker, std::unique_ptr<HostFile> file, std::unique_ptr<FileNote> note = nullptr);
  // Stops the workers and joins them. The reads under way are given up, a worker finishes the
  // documents it has opened and starts no other; nothing is expected any more.
  void stop();

 private:
  enum class SlotState { free, queued, reading, ready, leftToPass, unwanted };
  struct Slot {
    // Changed under the lock, except by the pass taking a document a worker is done with.
    std::atomic<SlotState> state{SlotState::free};
    ShortFileName name;  // written by the pass only while the slot is free
    // Written by its worker only while the slot is being read, taken by the pass only once
    // it is ready.
    std::optional<ReadyDocument> ready;
  };
  Slot& slotOf(std::size_t sequence) { return slots_[sequence % slots_.size()]; }
  void startWorkers();
  void work(std::size_t worker);
  // Claims up to one batch of queued documents, in order; empty when stopping.
  std::vector<std::size_t> claim(std::unique_lock<std::mutex>& lock);
  // Hands a document over to the pass, or lets it go when the pass no longer wants it.
  void finish(Slot& slot, std::optional<ReadyDocument> ready);
  // Under the lock: finishes the documents of a batch made ready from `handed` on, and wakes
  // a waiting pass. Gives the number handed over.
  std::size_t handOverReady(const std::vector<std::size_t>& claimed, std::vector<std::optional<ReadyDocument>>& ready,
                            std::size_t handed);
  // The document of a slot a worker is done with; the slot is free again.
  std::optional<ReadyDocument> handOver(Slot& slot);
  // Lets a slot go; one being read is let go by its worker when it is done.
  void release(Slot& slot);
  // Closes and frees the files the pass is done with that this worker made, on its thread.
  void closeFilesDone(std::size_t worker);

  Settings settings_;
  DocumentReader& reader_;
  Moment moment_;
  std::vector<Slot> slots_;
  std::vector<std::thread> workers_;
  mutable std::mutex mutex_;
  std::condition_variable workToDo_;
  std::condition_variable documentDone_;
  std::mutex doneWith_;  // guards filesDone_ only
  // What the pass is done with: a file, and the note made of it.
  struct Done {
    std::unique_ptr<HostFile> file;
    std::unique_ptr<FileNote> note;
  };
  std::vector<std::vector<Done>> filesDone_;  // by the worker that made them
  std::atomic<bool> stopped_{false};  // no worker left: a file let go is closed at once
  // Documents are numbered in the order they are expected; slot n % window holds document n.
  // Both moved by the pass only; the workers look at them under the lock.
  std::atomic<std::size_t> first_{0};  // the oldest document not yet taken or forgotten
  std::size_t end_ = 0;                // the number the next document expected gets
  std::size_t nextRead_ = 0;  // where the workers look for the next queued document
  int idleWorkers_ = 0;
  // The document the pass waits for while a worker reads it, noneAwaited while it waits for
  // none: written under the lock, looked at by the workers without it between two documents
  // of a batch.
  static constexpr std::size_t noneAwaited = SIZE_MAX;
  std::atomic<std::size_t> awaited_{noneAwaited};
  bool started_ = false;  // the pass's thread only
  bool stopping_ = false;
};

}  // namespace kolp
