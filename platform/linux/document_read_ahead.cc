#include "platform/linux/document_read_ahead.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <utility>

#include "platform/host_names.h"

namespace kolp {

OpenDescriptor& OpenDescriptor::operator=(OpenDescriptor&& other) noexcept {
  if (this != &other) {
    close();
    fd_ = other.release();
  }
  return *this;
}

int OpenDescriptor::release() { return std::exchange(fd_, -1); }

void OpenDescriptor::close() {
  if (fd_ >= 0) ::close(std::exchange(fd_, -1));
}

std::optional<OpenedDocument> DirectoryReader::openEntry(const std::string& entry, int& error) const {
  OpenDescriptor file(::openat(directoryFd_, entry.c_str(),
                               O_RDONLY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC));
  if (file.get() < 0) {
    error = errno;
    return std::nullopt;
  }
  error = 0;
  struct stat info {};
  if (::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  // Storage starts on the first bytes now, while the worker opens the next documents of its
  // batch: on a cold cache many documents are then on their way at once.
  ::posix_fadvise(file.get(), 0, readAheadBytes, POSIX_FADV_WILLNEED);
  return OpenedDocument{entry, std::move(file), info.st_dev, info.st_ino};
}

std::optional<OpenedDocument> DirectoryReader::open(const ShortFileName& name) {
  int error = 0;
  return openEntry(hostName(name), error);
}

std::optional<std::size_t> DirectoryReader::readStart(const OpenedDocument& document,
                                                      DocumentStart room) {
  ssize_t got;
  do {
    got = ::pread(document.file.get(), room.data(), room.size(), 0);
  } while (got < 0 && errno == EINTR);
  if (got < 0) return std::nullopt;
  return static_cast<std::size_t>(got);
}

DocumentReadAhead::DocumentReadAhead(Settings settings, std::unique_ptr<DocumentReader> reader)
    : settings_(settings), reader_(std::move(reader)), slots_(std::max<std::size_t>(settings.window, 1)) {
  settings_.batch = std::max<std::size_t>(settings_.batch, 1);
}

DocumentReadAhead::~DocumentReadAhead() { stop(); }

// The workers take no signal: the end request, Ctrl-C and the rest reach the thread that
// runs the pass and talks to the terminal, as they do without the read-ahead. A machine that
// gives fewer threads than asked for gets the read-ahead of those it gives; with none, every
// document is opened by the pass.
void DocumentReadAhead::startWorkers() {
  started_ = true;
  sigset_t every;
  sigset_t previous;
  ::sigfillset(&every);
  ::pthread_sigmask(SIG_BLOCK, &every, &previous);
  for (int i = 0; i < settings_.workers; ++i) {
    try {
      workers_.emplace_back([this] { work(); });
    } catch (const std::system_error&) {
      break;
    }
  }
  ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

bool DocumentReadAhead::hasRoom() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return !stopping_ && end_ - first_ < slots_.size() &&
         slots_[end_ % slots_.size()].state == SlotState::free;
}

void DocumentReadAhead::expect(const ShortFileName& name) {
  if (!started_ && !stopping_) startWorkers();
  std::lock_guard<std::mutex> lock(mutex_);
  Slot& slot = slotOf(end_);
  slot.name = name;
  slot.state = SlotState::queued;
  ++end_;
  if (idleWorkers_ > 0) workToDo_.notify_one();
}

std::vector<std::size_t> DocumentReadAhead::claim(std::unique_lock<std::mutex>& lock) {
  std::vector<std::size_t> claimed;
  for (;;) {
    if (stopping_) return claimed;
    nextRead_ = std::max(nextRead_, first_);
    for (; nextRead_ < end_ && claimed.size() < settings_.batch; ++nextRead_) {
      Slot& slot = slotOf(nextRead_);
      if (slot.state != SlotState::queued) continue;
      slot.state = SlotState::reading;
      claimed.push_back(nextRead_);
    }
    if (!claimed.empty()) return claimed;
    ++idleWorkers_;
    workToDo_.wait(lock);
    --idleWorkers_;
  }
}

// A worker opens a batch of documents, which sets storage to work on all of them, then reads
// each. The slots it claimed are its own until it finishes them: the pass only marks one it
// no longer wants.
void DocumentReadAhead::work() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    std::vector<std::size_t> claimed = claim(lock);
    if (claimed.empty()) return;
    lock.unlock();
    std::vector<std::optional<OpenedDocument>> opened;
    opened.reserve(claimed.size());
    for (std::size_t sequence : claimed) opened.push_back(reader_->open(slotOf(sequence).name));
    for (std::size_t i = 0; i < claimed.size(); ++i) {
      std::optional<ReadyDocument> ready;
      if (opened[i]) {
        Slot& slot = slotOf(claimed[i]);
        if (std::optional<std::size_t> count = reader_->readStart(*opened[i], slot.start)) {
          ready.emplace();
          ready->entry = std::move(opened[i]->entry);
          ready->file = std::move(opened[i]->file);
          ready->device = opened[i]->device;
          ready->inode = opened[i]->inode;
          ready->count = std::min(*count, readAheadBytes);
          // A document that lies whole in its first bytes needs its file no more.
          if (ready->wholeDocument()) ready->file.close();
        }
        opened[i].reset();
      }
      finish(claimed[i], std::move(ready));
    }
    lock.lock();
  }
}

void DocumentReadAhead::finish(std::size_t sequence, std::optional<ReadyDocument> ready) {
  std::lock_guard<std::mutex> lock(mutex_);
  Slot& slot = slotOf(sequence);
  if (slot.state == SlotState::unwanted) {
    slot.state = SlotState::free;
    return;  // what was read goes, its file closed
  }
  slot.ready = std::move(ready);
  slot.state = slot.ready ? SlotState::ready : SlotState::leftToPass;
  documentDone_.notify_all();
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

std::optional<ReadyDocument> DocumentReadAhead::take(const ShortFileName& name, DocumentStart room) {
  std::unique_lock<std::mutex> lock(mutex_);
  std::size_t found = first_;
  for (; found < end_; ++found) {
    const Slot& slot = slotOf(found);
    bool expected = slot.state != SlotState::free && slot.state != SlotState::unwanted;
    if (expected && slot.name == name) break;
  }
  if (found == end_) return std::nullopt;
  for (std::size_t skipped = first_; skipped < found; ++skipped) release(slotOf(skipped));
  first_ = found + 1;
  Slot& slot = slotOf(found);
  if (slot.state == SlotState::queued) {
    // No worker has started on it: the pass opens it at once rather than wait for one.
    slot.state = SlotState::free;
    return std::nullopt;
  }
  documentDone_.wait(lock, [&] { return slot.state != SlotState::reading; });
  std::optional<ReadyDocument> ready = std::move(slot.ready);
  slot.ready.reset();
  slot.state = SlotState::free;
  if (ready) std::copy_n(slot.start.begin(), ready->count, room.begin());
  return ready;
}

void DocumentReadAhead::forget(const std::string& entry) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (std::size_t sequence = first_; sequence < end_; ++sequence) {
    Slot& slot = slotOf(sequence);
    bool fromEntry = slot.state == SlotState::ready && slot.ready->entry == entry;
    if (fromEntry || slot.state == SlotState::reading) release(slot);
  }
}

void DocumentReadAhead::stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  workToDo_.notify_all();
  for (std::thread& worker : workers_) worker.join();
  workers_.clear();
  std::lock_guard<std::mutex> lock(mutex_);
  for (std::size_t sequence = first_; sequence < end_; ++sequence) release(slotOf(sequence));
  first_ = end_;
}

}  // namespace kolp
