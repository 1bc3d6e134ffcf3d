#include "platform/linux/read_ahead/document_read_ahead.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <string_view>
#include <utility>

#include "platform/linux/process/descriptor_tables.h"

namespace kolp {

namespace {

constexpr unsigned maxWorkers = 8;

// The descriptors the rest of the run may hold at once beside the documents read ahead: the
// standard streams (3), the directory (1), DIRLIST for the pass and for its forecast (2), CATALOG written and read back (2), the document the pass opens
// itself (1), a scan of the directory or of a link's directory (2), the wakes of the terminal,
// of the end request and of the readers' give-up (4), the printer or its print client's pipes
// (4), and the socket of a reader process for each worker and the pass, two while one starts
// (2 * 9; a worker's lie on its own table when it has one, counted here all the same).
constexpr std::size_t descriptorsOfTheRun = 3 + 1 + 2 + 2 + 1 + 2 + 4 + 4 + 2 * (maxWorkers + 1);

}  // namespace

// Eight workers, one a processor on a smaller machine, each opening 64 documents of a window
// of 1,024 before it reads the first of them. On a cold cache the opens' look-ups wait on
// storage one after the other on each worker, while the reads their `posix_fadvise` asks for
// are on their way together: the more reads at hand at once, the sooner the disk brings them
// all; it is the reads each worker has asked for that count (the measurements are in
// docs/performance.md, "The read-ahead"). Warm, the window changes nothing that shows, and the
// memory it holds (4 KiB a document) is the same for any listing longer than it.
// No document waiting in the window holds a descriptor (each lets its file's go on its worker,
// or is left to the pass); what a worker holds open at once is the batch it has begun. On a
// table of its own the batch has the limit of open files to itself, beside what the worker
// keeps there (the standard streams, the process's pidfd, its duplicates of the shared table's
// descriptors, its reader's socket); on the shared table the workers' batches share it with
// the rest of the run. The window stays at most a quarter of what the limit leaves beside the
// rest of the run (246 under the usual 1,024), and without room for two documents there is no
// read-ahead: a batch is a sixteenth of the window, so the batches in flight of eight workers
// on the shared table take at most half of what is left. Where the passes of several
// directories share one read-ahead, each holds the descriptors of a run beside it.
std::optional<ReadAheadSettings> readAheadSettings(const char* setting, std::size_t runs) {
  if (setting != nullptr && std::string_view(setting) == "0") return std::nullopt;
  ReadAheadSettings settings;
  unsigned processors = std::thread::hardware_concurrency();
  settings.workers = static_cast<int>(std::clamp(processors, 1U, maxWorkers));
  rlimit files {};
  std::size_t limit = ::getrlimit(RLIMIT_NOFILE, &files) == 0 ? files.rlim_cur : 1024;
  const std::size_t beside = descriptorsOfTheRun * std::max<std::size_t>(runs, 1);
  settings.window = std::min<std::size_t>(1024, limit > beside ? (limit - beside) / 4 : 0);
  if (settings.window < 2) return std::nullopt;
  settings.batch = std::clamp<std::size_t>(settings.window / 16, 1, 64);
  // Decided once for the run, before any worker starts: each worker takes a table of
  // descriptors of its own where the host lets threads do so, else they share the process's.
  settings.ownTables = ownTablesWork();
  return settings;
}

// The shared table holds the rest of the run and, where the workers share it, the batches they
// have begun (what growing the table while threads share it cost is in docs/performance.md); a
// table of a worker's own is grown by that worker alone, which waits for no other thread. A
// descriptor that high, duplicated once and closed again, leaves the table that large; when
// the limit of open files is lower, as large as the limit lets it be.
void reserveOpenFiles(const ReadAheadSettings& settings) {
  rlimit files {};
  if (::getrlimit(RLIMIT_NOFILE, &files) != 0 || files.rlim_cur < 2) return;
  const std::size_t batches = settings.ownTables ? 0 : static_cast<std::size_t>(settings.workers) * settings.batch;
  const rlim_t wanted = std::min<rlim_t>(batches + descriptorsOfTheRun, files.rlim_cur - 1);
  const int probe = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (probe < 0) return;
  const int high = ::fcntl(probe, F_DUPFD_CLOEXEC, static_cast<int>(std::min<rlim_t>(wanted, INT_MAX)));
  if (high >= 0) ::close(high);
  ::close(probe);
}

DocumentReadAhead::DocumentReadAhead(Settings settings, DocumentOpens& opens, Clock clock,
                                     AfterReading afterReading, ReadAheadWorkers* sharedWorkers)
    : settings_(settings),
      opens_(opens),
      clock_(std::move(clock)),
      afterReading_(std::move(afterReading)),
      slots_(std::max<std::size_t>(settings.window, 1)),
      workers_(sharedWorkers) {
  settings_.batch = std::max<std::size_t>(settings_.batch, 1);
  if (workers_ != nullptr) filesDone_.resize(workers_->count());
}

DocumentReadAhead::~DocumentReadAhead() { stop(); }

void DocumentReadAhead::startWorkers() {
  ownWorkers_.emplace(settings_.workers, settings_.ownTables);
  workers_ = &*ownWorkers_;
  filesDone_.resize(workers_->count());
}

// The pass alone moves the window, so it needs no lock to see how much of it is in use.
std::size_t DocumentReadAhead::room() const { return stopping_ ? 0 : slots_.size() - (end_ - first_); }

// A slot the pass let go while a worker was reading it is free again only once the worker is
// done with it; the window waits for it there.
std::size_t DocumentReadAhead::expect(std::span<const ShortFileName> names) {
  if (names.empty() || stopping_) return 0;
  if (workers_ == nullptr) startWorkers();
  std::lock_guard<std::mutex> lock(mutex_);
  std::size_t taken = 0;
  for (; taken < names.size() && end_ - first_ < slots_.size(); ++taken) {
    Slot& slot = slotOf(end_);
    if (slot.state != SlotState::free) break;
    slot.name = names[taken];
    slot.state = SlotState::queued;
    ++end_;
  }
  // One worker is set to the window; it sets the next while work is left (see claim).
  if (taken > 0) workers_->offer(*this);
  return taken;
}

std::vector<std::size_t> DocumentReadAhead::claim() {
  std::vector<std::size_t> claimed;
  std::lock_guard<std::mutex> lock(mutex_);
  if (stopping_) return claimed;
  nextRead_ = std::max(nextRead_, first_.load());
  for (; nextRead_ < end_ && claimed.size() < settings_.batch; ++nextRead_) {
    Slot& slot = slotOf(nextRead_);
    if (slot.state != SlotState::queued) continue;
    slot.state = SlotState::reading;
    claimed.push_back(nextRead_);
  }
  if (!claimed.empty() && nextRead_ < end_) workers_->offer(*this);
  return claimed;
}

// A worker begins the opens of a batch of documents, which sets storage to work on all of
// them, then finishes each. The slots it claimed are its own until it finishes them: the pass
// only marks one it no longer wants.
void DocumentReadAhead::work(std::size_t worker) {
  std::vector<std::size_t> claimed = claim();
  if (claimed.empty()) return;
  closeFilesDone(worker);
  std::vector<std::optional<StartedOpen>> started;
  std::vector<std::optional<ReadyDocument>> ready;
  // Before the first half of any open of the batch looks at a file's status: a document is
  // never taken for younger than it is.
  const std::chrono::steady_clock::time_point openedAt = clock_();
  for (std::size_t sequence : claimed) started.push_back(opens_.startOpen(slotOf(sequence).name));
  std::size_t handed = 0;
  for (std::optional<StartedOpen>& opened : started) {
    // A read-ahead stopped wants nothing more: what its pass left is closed unread.
    const bool wanted = opened && !stopping_.load(std::memory_order_relaxed);
    ready.push_back(wanted ? opens_.finishOpen(std::move(*opened)) : std::nullopt);
    if (ready.back()) {
      ready.back()->openedAt = openedAt;
      ready.back()->worker = worker;
      ready.back()->number = claimed[ready.size() - 1];
      handOverWithoutDescriptor(ready.back());
    }
    // A document the pass waits for goes to it as soon as it is ready, with those before
    // it, rather than with the rest of the batch: a document that keeps its reader busy
    // for a second would otherwise hold back the pass, and its counts on the screen, for a
    // second for each one of the batch. (The documents of a batch are in the listing's
    // order.)
    const std::size_t awaited = awaited_.load(std::memory_order_relaxed);
    if (awaited >= claimed[handed] && awaited <= claimed[ready.size() - 1]) {
      std::lock_guard<std::mutex> lock(mutex_);
      handed = handOverReady(claimed, ready, handed);
    }
  }
  // Otherwise the batch is handed over at once: one turn at the lock for all of it.
  std::lock_guard<std::mutex> lock(mutex_);
  handOverReady(claimed, ready, handed);
}

// The search of the first chunk is made first: it tells whether the pass will read anything
// of a longer document past that chunk. A whole document's descriptor went as it was made
// ready (DocumentOpens::finishOpen); a longer one's goes here when its chunk suffices.
// Whatever still holds a descriptor is closed here and left to the pass: on a worker with a
// table of its own the number would be another file on the pass's thread.
void DocumentReadAhead::handOverWithoutDescriptor(std::optional<ReadyDocument>& ready) {
  const bool chunkSuffices = afterReading_ && afterReading_(*ready);
  if (!ready->file) return;
  if (!ready->whole && chunkSuffices) opens_.letDescriptorGo(*ready);
  if (ready->descriptor >= 0 || (!ready->whole && !chunkSuffices)) ready.reset();
}

std::size_t DocumentReadAhead::handOverReady(const std::vector<std::size_t>& claimed,
                                             std::vector<std::optional<ReadyDocument>>& ready, std::size_t handed) {
  for (; handed < ready.size(); ++handed) finish(slotOf(claimed[handed]), std::move(ready[handed]));
  if (awaited_ != noneAwaited) documentDone_.notify_all();
  return handed;
}

void DocumentReadAhead::finish(Slot& slot, std::optional<ReadyDocument> ready) {
  if (slot.state == SlotState::unwanted) {
    slot.state = SlotState::free;
    return;  // what was read goes, its file closed
  }
  slot.ready = std::move(ready);
  slot.state = slot.ready ? SlotState::ready : SlotState::leftToPass;
}

void DocumentReadAhead::release(Slot& slot) {
  switch (slot.state) {
    case SlotState::queued:
    case SlotState::ready:
    case SlotState::leftToPass:
      slot.ready.reset();
      slot.state = SlotState::free;
      break;
    case SlotState::reading:
      slot.state = SlotState::unwanted;
      break;
    case SlotState::free:
    case SlotState::unwanted:
      break;
  }
}

// Only the pass makes a slot expected or lets it go, so it looks for the name without the
// lock; a name that was not expected, a program file between the documents, costs no turn at
// the lock. Most often the document is the next one and a worker is done with it: no worker
// touches it again, and the pass takes it without the lock too.
std::optional<ReadyDocument> DocumentReadAhead::take(const ShortFileName& name) {
  std::size_t found = first_;
  SlotState state = SlotState::free;
  for (; found < end_; ++found) {
    state = slotOf(found).state.load(std::memory_order_acquire);
    bool expected = state != SlotState::free && state != SlotState::unwanted;
    if (expected && slotOf(found).name == name) break;
  }
  if (found == end_) return std::nullopt;
  Slot& slot = slotOf(found);
  bool done = state == SlotState::ready || state == SlotState::leftToPass;
  if (done && found == first_) {
    first_ = found + 1;
    return handOver(slot);
  }
  std::unique_lock<std::mutex> lock(mutex_);
  for (std::size_t skipped = first_; skipped < found; ++skipped) release(slotOf(skipped));
  first_ = found + 1;
  if (slot.state == SlotState::queued) {
    // No worker has started on it: the pass opens it at once rather than wait for one.
    slot.state = SlotState::free;
    return std::nullopt;
  }
  awaited_ = found;
  documentDone_.wait(lock, [&] { return slot.state != SlotState::reading; });
  awaited_ = noneAwaited;
  return handOver(slot);
}

std::optional<ReadyDocument> DocumentReadAhead::handOver(Slot& slot) {
  std::optional<ReadyDocument> ready = std::move(slot.ready);
  slot.ready.reset();
  slot.state.store(SlotState::free, std::memory_order_release);
  return ready;
}

void DocumentReadAhead::letGo(std::size_t worker, std::unique_ptr<HostFile> file) {
  if (stopped_) return;  // the file closes here
  std::lock_guard<std::mutex> lock(doneWith_);
  if (worker < filesDone_.size()) filesDone_[worker].push_back(std::move(file));
}

void DocumentReadAhead::closeFilesDone(std::size_t worker) {
  std::vector<std::unique_ptr<HostFile>> done;
  {
    std::lock_guard<std::mutex> lock(doneWith_);
    done.swap(filesDone_[worker]);
  }
}  // the files close here, outside the lock

void DocumentReadAhead::stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  // A worker waiting on a document's reader would keep the end of the pass waiting with it.
  opens_.giveUp();
  if (workers_ != nullptr) workers_->withdraw(*this);
  ownWorkers_.reset();
  std::lock_guard<std::mutex> lock(mutex_);
  for (std::size_t sequence = first_; sequence < end_; ++sequence) release(slotOf(sequence));
  first_ = end_;
  stopped_ = true;
  for (std::size_t worker = 0; worker < filesDone_.size(); ++worker) closeFilesDone(worker);
}

}  // namespace kolp
