#pragma once
// What reading documents ahead of the index pass needs of the Linux files beyond HostFiles:
// an open made in two halves on a worker thread, so that storage has many first chunks to
// fetch at once, and the versions of files, so that a document read ahead can be told from
// the file as it stands when the pass takes it.

#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "platform/host_files.h"

namespace kolp {

// Which file of the host and which version of it: where it lies, and the size and the times
// of its last change of data and of status it had. A file written, truncated, renamed,
// linked or given other permissions since has another version.
struct FileVersion {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec modified{};
  timespec changed{};
  bool operator==(const FileVersion& other) const;
};

// The version a file's status shows.
FileVersion versionOf(const struct stat& info);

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

// The first half of an open made ahead of the pass: the directory entry the name led to,
// the file opened there, and its version, taken before anything of it was read.
// `versionShowsChanges` is false for a file changed in the tick of the file system's clock
// under way when its status was taken: a second change within that tick would leave it the
// same size and times, so its version cannot tell a later change. Or the failure the pass's
// own open meets there the same way, with the host's words for it (`failure` set, no file):
// no entry the name leads to, or one that is not a file to read.
struct StartedOpen {
  std::string entry;
  OpenDescriptor file;
  FileVersion version;
  bool versionShowsChanges = true;
  FileFailure failure = FileFailure::none;
  std::string failureReason{};
};

// A document made ready ahead of the pass: the file as the open makes it, its first chunk
// read, and what the first half saw (the entry, the version and whether it shows a later
// change, or the failure it met). `whole` tells that the first chunk holds all of it, so that
// nothing more is read of it from the host. `descriptor` is the open file's (the file's own,
// not to be closed) while the worker that made it works on it, -1 once it has let it go:
// every document is handed to the pass without it (document_read_ahead.h). For a file that reads as its
// own bytes, `firstChunk` is the chunk read, the very bytes its first blocks bring, held by the
// file until its first blocks are read. `openedAt` is when the worker began the open, `worker`
// the number of the worker that made it, and `number` the document's among those expected
// (DocumentReadAhead::expect), all set by the read-ahead.
struct ReadyDocument {
  std::unique_ptr<HostFile> file;
  std::string entry{};
  FileVersion version{};
  bool versionShowsChanges = true;
  bool whole = false;
  int descriptor = -1;
  std::span<const std::uint8_t> firstChunk{};
  std::chrono::steady_clock::time_point openedAt{};
  std::size_t worker = 0;
  std::size_t number = 0;
  FileFailure failure = FileFailure::none;
  std::string failureReason{};
};

// A file opened for reading, with the entry the name led to and what the open read: the first
// chunk, the very bytes its first blocks bring (empty when that read failed, which the first
// block then shows), and the open file's descriptor, held by the file.
struct OpenedFile {
  std::unique_ptr<HostFile> file;
  std::string entry{};
  std::span<const std::uint8_t> firstChunk{};
  int descriptor = -1;
};

// How a worker makes a document ready ahead of the pass: the halves of the one open of a
// document. Called on several threads at once.
class DocumentOpens {
 public:
  virtual ~DocumentOpens() = default;
  // Finds the named document, opens it and asks storage for its first chunk without waiting
  // for it; or tells that the name leads to no entry, or to one that is not a file to read.
  // Nothing when the name leads to anything else, or to a file whose version cannot be
  // trusted to show a later change.
  virtual std::optional<StartedOpen> startOpen(const ShortFileName& name) = 0;
  // Reads the first chunk and makes the file that the pass reads on, or hands the failure
  // on with the host's words for it. Nothing when the read fails.
  virtual std::optional<ReadyDocument> finishOpen(StartedOpen started) = 0;
  // The pass will read nothing of the document made ready past the first chunk read: its file
  // lets its descriptor go, on the worker that made it (a whole document's goes in
  // finishOpen). A read past that chunk then fails. Nothing for a document of no descriptor.
  virtual void letDescriptorGo(ReadyDocument&) {}
  // The documents being made ready are wanted no more (the run ends): the opens under way
  // end as soon as they can, and what is made ready from now on may read as its bytes.
  // Any thread.
  virtual void giveUp() {}
};

// The version of the file open under the descriptor, as it stands now; nothing when its
// status cannot be read.
std::optional<FileVersion> versionThrough(int descriptor);

// Files that can be opened ahead of the pass on several threads, and the versions of their
// files as they stand now.
class VersionedFiles : public HostFiles, public DocumentOpens {
 public:
  // openForReading, with what the open read.
  virtual FileFailure openWithChunk(const ShortFileName& name, OpenedFile& opened) = 0;
  // The version of the file that openForReading would open under this name now; nothing
  // when it would open no regular file.
  virtual std::optional<FileVersion> versionOf(const ShortFileName& name) = 0;
};

}  // namespace kolp
