#pragma once
// Reading documents ahead of the index pass. While the pass works through the listing one
// document after the other, a few worker threads open the documents it names next and read
// their first 4 KiB, so that storage works on many documents at once. The pass takes each one
// in the listing's order, whatever order the workers finished them in; a document it opens
// that was not read ahead, or that a worker could not make ready (a link, anything but a
// regular file, a failed open or read), is opened by the pass itself, exactly as without the
// read-ahead. Every failure is thus met and reported by the pass, where it meets it today.
//
// Bounded: a fixed window of documents ahead, each with its 4 KiB of room, made once; a
// fixed number of workers. An end of the run stops the workers and joins them: each finishes
// the few documents it has opened and starts no other. Nothing is left open.

#include <sys/types.h>

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "base/file_chunk.h"
#include "platform/host_files.h"

namespace kolp {

// The first chunk of a document, which a worker reads: most documents lie whole in it, and
// the pass reads few documents further.
using DocumentStart = std::span<std::uint8_t, fileChunkBytes>;

// An open file descriptor, closed when it goes.
class OpenDescriptor {
 public:
  OpenDescriptor() = default;
  explicit OpenDescriptor(int fd) : fd_(fd) {}
  ~OpenDescriptor() { close(); }
  OpenDescriptor(OpenDescriptor&& other) noexcept : fd_(other.release()) {}
  OpenDescriptor& operator=(OpenDescriptor&& other) noexcept;
  int get() const { return fd_; }
  int release();
  void close();

 private:
  int fd_ = -1;
};

// A document a worker has opened: the directory entry its name led to, the open file and
// where it lies on the host.
struct OpenedDocument {
  std::string entry;
  OpenDescriptor file;
  dev_t device = 0;
  ino_t inode = 0;
};

// A document made ready for the pass: opened, its first bytes read. When they are fewer than
// fileChunkBytes they are the whole document and `file` is closed already.
struct ReadyDocument {
  std::string entry;
  OpenDescriptor file;
  dev_t device = 0;
  ino_t inode = 0;
  std::size_t count = 0;
  bool wholeDocument() const { return count < fileChunkBytes; }
};

// How a worker opens and reads a document; the Linux one below, others in tests. Called on
// the workers, several at once, for different entries.
class DocumentReader {
 public:
  virtual ~DocumentReader() = default;
  // Opens the document of that name and asks storage for its first bytes without waiting for
  // them; nothing when the name leads to no regular file that opens at once without following
  // a link.
  virtual std::optional<OpenedDocument> open(const ShortFileName& name) = 0;
  // Reads the first bytes of an opened document into `room`; nothing when the read fails.
  virtual std::optional<std::size_t> readStart(const OpenedDocument& document, DocumentStart room) = 0;
};

// The documents of one host directory, read through its descriptor (which stays the caller's).
// An entry is opened without following a link, without blocking and without taking a terminal,
// and read only when the open file is a regular file: a pipe, a device or a terminal never
// holds a worker up, and is left to the pass. A name leads to the entry of its exact
// spelling here; the Linux file layer gives its own name rule.
class DirectoryReader : public DocumentReader {
 public:
  explicit DirectoryReader(int directoryFd) : directoryFd_(directoryFd) {}
  std::optional<OpenedDocument> open(const ShortFileName& name) override;
  std::optional<std::size_t> readStart(const OpenedDocument& document, DocumentStart room) override;

 protected:
  // Opens one entry: the document, or nothing with the open's errno (0 when the entry opened
  // but is not a regular file).
  std::optional<OpenedDocument> openEntry(const std::string& entry, int& error) const;

 private:
  int directoryFd_;
};

struct ReadAheadSettings {
  int workers = 1;           // threads, 1 or more
  std::size_t window = 1;    // documents expected and not yet taken, at most
  std::size_t batch = 1;     // documents a worker opens before it reads the first of them
};

// The read-ahead for this machine, by the setting KOLP_READ_AHEAD (given here, nullptr when
// it is not set): "0" turns it off, and the pass reads one document after the other.
std::optional<ReadAheadSettings> readAheadSettings(const char* setting);

class DocumentReadAhead {
 public:
  using Settings = ReadAheadSettings;
  // The workers start with the first document expected.
  DocumentReadAhead(Settings settings, std::unique_ptr<DocumentReader> reader);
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
  // name and a worker has made it ready; its first bytes are copied into `room`. Documents
  // expected before it are forgotten: the pass has gone past them. Waits while a worker is
  // reading it. Nothing when the name was not expected (nothing else changes then), or when
  // no worker has started on it or it was left to the pass (it is forgotten then as well).
  std::optional<ReadyDocument> take(const ShortFileName& name, DocumentStart room);
  // Forgets every document made ready from this directory entry, and every one being read
  // (whose entry is not known yet): the file is being replaced.
  void forget(const std::string& entry);
  // Stops the workers and joins them. A worker finishes the documents it has opened and starts
  // no other; nothing is expected any more.
  void stop();

 private:
  enum class SlotState { free, queued, reading, ready, leftToPass, unwanted };
  struct Slot {
    // Changed under the lock, except by the pass taking a document a worker is done with.
    std::atomic<SlotState> state{SlotState::free};
    ShortFileName name;  // written by the pass only while the slot is free
    // Written by its worker only while the slot is being read, looked at by the pass only
    // once it is ready.
    FileChunk start;
    std::optional<ReadyDocument> ready;
  };
  Slot& slotOf(std::size_t sequence) { return slots_[sequence % slots_.size()]; }
  void startWorkers();
  void work();
  // Claims up to one batch of queued documents, in order; empty when stopping.
  std::vector<std::size_t> claim(std::unique_lock<std::mutex>& lock);
  // The first bytes of an opened document read into its slot; nothing when the read fails.
  std::optional<ReadyDocument> readOpened(std::optional<OpenedDocument>& opened, Slot& slot);
  // Hands a document over to the pass, or lets it go when the pass no longer wants it.
  void finish(Slot& slot, std::optional<ReadyDocument> ready);
  // The document of a slot a worker is done with, its first bytes copied into the room; the
  // slot is free again.
  std::optional<ReadyDocument> handOver(Slot& slot, DocumentStart room);
  // Lets a slot go; one being read is let go by its worker when it is done.
  void release(Slot& slot);

  Settings settings_;
  std::unique_ptr<DocumentReader> reader_;
  std::vector<Slot> slots_;
  std::vector<std::thread> workers_;
  mutable std::mutex mutex_;
  std::condition_variable workToDo_;
  std::condition_variable documentDone_;
  // Documents are numbered in the order they are expected; slot n % window holds document n.
  // Both moved by the pass only; the workers look at them under the lock.
  std::atomic<std::size_t> first_{0};  // the oldest document not yet taken or forgotten
  std::size_t end_ = 0;                // the number the next document expected gets
  std::size_t nextRead_ = 0;  // where the workers look for the next queued document
  int idleWorkers_ = 0;
  bool passWaiting_ = false;  // for a document being read
  bool started_ = false;  // the pass's thread only
  bool stopping_ = false;
};

}  // namespace kolp
