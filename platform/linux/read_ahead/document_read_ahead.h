#pragma once
// The window and the workers of the read-ahead of documents. While the pass works through
// the listing one document after the other, a few worker threads make the documents it names
// next ready (opened, their first chunk read), so that storage works on many documents at
// once. The pass takes each one in the listing's order, whatever order the workers finished
// them in; a document that was not read ahead, or that a worker could not make ready, is
// the pass's to open itself.
//
// No document is handed to the pass with its file still open: a document whole in its first
// chunk, and one whose first chunk is all the pass will read of it, let their descriptors go
// on the worker, and any other document longer than its chunk is left to the pass, which
// reads all of it from one open of its own. So the rest of a document is never read from a
// file opened before the pass took it: never the head of one version with the tail of
// another, and nothing the pass reads depends on a descriptor of a worker's.
//
// Bounded: a fixed window of documents ahead, a fixed number of workers: the read-ahead's own,
// or workers it shares with the read-aheads of other passes (read_ahead_workers.h). An end of
// the pass stops it: the reads under way are given up (DocumentOpens::giveUp), each worker
// at its documents finishes the one it reads and starts no other. Nothing is left open.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "platform/host_files.h"
#include "platform/linux/files/versioned_files.h"
#include "platform/linux/read_ahead/read_ahead_workers.h"

namespace kolp {

struct ReadAheadSettings {
  int workers = 1;           // threads, 1 or more
  std::size_t window = 1;    // documents expected and not yet taken, at most
  std::size_t batch = 1;     // documents a worker opens before it reads the first of them
};

// The read-ahead for this machine, by the setting KOLP_READ_AHEAD (given here, nullptr when
// it is not set): "0" turns it off, and the pass reads one document after the other.
// `runs` is how many passes share it at once (the directories of a tree cataloged in one run).
std::optional<ReadAheadSettings> readAheadSettings(const char* setting, std::size_t runs = 1);

// Grows the process's table of open files to hold all that the read-ahead and the rest of the
// run may hold at once. The kernel grows the table by doubling it, and once threads share it
// each growth waits for a grace period of read-copy-update, the workers that opened past the
// table's end waiting with it. Called while the
// program is still one thread, before any run starts one (the print service's query does, at
// the terminal); a table once grown stays so.
void reserveOpenFiles(const ReadAheadSettings& settings);

class DocumentReadAhead : public ReadAheadWorkers::Window {
 public:
  using Settings = ReadAheadSettings;
  // The time now, for ReadyDocument::openedAt: asked on the workers' threads.
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  // What is done with a document on the worker that made it ready, before the pass can take
  // it; true when the pass will read nothing of the document past the first chunk the worker
  // read (the search of the chunk is all the pass needs of it).
  using AfterReading = std::function<bool(const ReadyDocument& ready)>;
  // The read-ahead's own workers (settings.workers of them) start with the first document
  // expected, unless `sharedWorkers` are given, which it shares with other read-aheads.
  // `opens`, which makes the documents ready, and the workers shared stay the caller's and
  // must outlive the read-ahead.
  DocumentReadAhead(
      Settings settings, DocumentOpens& opens, Clock clock = [] { return std::chrono::steady_clock::now(); },
      AfterReading afterReading = {}, ReadAheadWorkers* sharedWorkers = nullptr);
  // Stops; whatever was made ready and not taken is closed, and the read-ahead's own workers
  // are joined.
  ~DocumentReadAhead() override;
  DocumentReadAhead(const DocumentReadAhead&) = delete;
  DocumentReadAhead& operator=(const DocumentReadAhead&) = delete;

  // The rest of the operations are for the one thread that runs the pass.

  // How many more documents the window may take now.
  std::size_t room() const;
  // Puts documents behind the ones expected before them, under the pass's names for them, as
  // many as the window takes (fewer than room() while a slot the pass let go is still being
  // read), and sets a worker to them. Gives the number taken. Handed over a good number at a
  // time, documents cost the pass one wake of a worker, not one each. The documents are
  // numbered from 0 in the order they are expected (ReadyDocument::number); document n +
  // window is neither expected nor begun on before the pass has taken or gone past document n
  // and called expect again.
  std::size_t expect(std::span<const ShortFileName> names);
  // The document the pass opens now under `name`, when it is the next one expected under that
  // name and a worker has made it ready. Documents expected before it are forgotten: the pass
  // has gone past them. Waits while a worker is reading it. Nothing when the name was not
  // expected (nothing else changes then), or when no worker has started on it or it was left
  // to the pass (it is forgotten then as well).
  std::optional<ReadyDocument> take(const ShortFileName& name);
  // A file the pass took and is done with, to be closed and freed on the thread of the worker
  // that made it (ReadyDocument::worker): a close is a system call, and its memory is that
  // worker's heap's, which a free on another thread takes the heap's lock for (see
  // docs/performance.md). Any thread. What the workers have not let go yet goes when the
  // read-ahead stops.
  void letGo(std::size_t worker, std::unique_ptr<HostFile> file);
  // Stops the read-ahead: returns once no worker is at its documents. The reads under way are
  // given up, a worker finishes the document it reads and starts no other; the rest of its
  // batch is closed unread. Nothing is expected any more.
  void stop();

  // A worker's turn (ReadAheadWorkers::Window).
  void work(std::size_t worker) override;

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
  // Claims up to one batch of queued documents, in order, and offers the window again when
  // more are queued; empty when stopping or none is queued.
  std::vector<std::size_t> claim();
  // Makes a document ready for the pass without its descriptor (see the top of this file),
  // or leaves it to the pass.
  void handOverWithoutDescriptor(std::optional<ReadyDocument>& ready);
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
  DocumentOpens& opens_;
  Clock clock_;
  AfterReading afterReading_;
  std::vector<Slot> slots_;
  std::optional<ReadAheadWorkers> ownWorkers_;  // started with the first document expected
  ReadAheadWorkers* workers_ = nullptr;         // the own ones, or those shared
  mutable std::mutex mutex_;
  std::condition_variable documentDone_;
  std::mutex doneWith_;  // guards filesDone_ only
  std::vector<std::vector<std::unique_ptr<HostFile>>> filesDone_;  // by the worker that made them
  std::atomic<bool> stopped_{false};  // no worker left: a file let go is closed at once
  // Documents are numbered in the order they are expected; slot n % window holds document n.
  // Both moved by the pass only; the workers look at them under the lock.
  std::atomic<std::size_t> first_{0};  // the oldest document not yet taken or forgotten
  std::size_t end_ = 0;                // the number the next document expected gets
  std::size_t nextRead_ = 0;  // where the workers look for the next queued document
  // The document the pass waits for while a worker reads it, noneAwaited while it waits for
  // none: written under the lock, looked at by the workers without it between two documents
  // of a batch.
  static constexpr std::size_t noneAwaited = SIZE_MAX;
  std::atomic<std::size_t> awaited_{noneAwaited};
  // Written under the lock; looked at by a worker without it between two documents.
  std::atomic<bool> stopping_{false};
};

}  // namespace kolp
