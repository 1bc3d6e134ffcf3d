#pragma once
// What reading documents ahead of the index pass needs of the Linux files beyond HostFiles:
// an open made in two halves on a worker thread, so that storage has many first chunks to
// fetch at once, and the versions of files, so that a document read ahead can be told from
// the file as it stands when the pass takes it.

#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/host_files.h"
#include "platform/linux/files/directory_changes.h"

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
// the file opened there, and its version, taken before anything of it was read. `onlyName`
// tells that the entry is the file's one name (no other link to it, not reached through a
// symbolic link), so that every change of it is a change of that entry. Or the failure the
// pass's own open meets there the same way, with the host's words for it (`failure` set,
// no file): no entry the name leads to, or one that is not a file to read, which lasts
// while no entry of the name's spellings changes.
struct StartedOpen {
  std::string entry;
  OpenDescriptor file;
  FileVersion version;
  bool onlyName = false;
  FileFailure failure = FileFailure::none;
  std::string failureReason{};
};

// A document made ready ahead of the pass: the file as the open makes it, its first chunk
// read, and what the first half saw (the entry, the version, whether the entry is its only
// name, or the failure it met). `whole` tells that the first chunk holds all of it, so that
// nothing more is read of it from the host. `begunAt` is the moment of the directory's
// changes (directory_changes.h) at which the worker began the open, and `worker` the number
// of the worker that made it, both set by the read-ahead.
struct ReadyDocument {
  std::unique_ptr<HostFile> file;
  std::string entry{};
  FileVersion version{};
  bool onlyName = false;
  bool whole = false;
  std::uint64_t begunAt = 0;
  std::size_t worker = 0;
  FileFailure failure = FileFailure::none;
  std::string failureReason{};
  // What the program made of the first chunk on the worker, if anything (HostFile::note).
  std::unique_ptr<FileNote> note{};
};

// How a worker makes a document ready: the halves of the one open of a document. Called on
// several threads at once.
class DocumentReader {
 public:
  virtual ~DocumentReader() = default;
  // Finds the named document, opens it and asks storage for its first chunk without waiting
  // for it; or tells that the name leads to no entry, or to one that is not a file to read.
  // Nothing when the name leads to anything else, or to a file whose version cannot be
  // trusted to show a later change.
  virtual std::optional<StartedOpen> startOpen(const ShortFileName& name) = 0;
  // Reads the first chunk and makes the file that the pass reads on, or hands the failure
  // on. Nothing when the read fails.
  virtual std::optional<ReadyDocument> finishOpen(StartedOpen started) = 0;
  // The documents being made ready are wanted no more (the run ends): the opens under way
  // end as soon as they can, and what is made ready from now on may read as its bytes.
  // Any thread.
  virtual void giveUp() {}
};

// Files that can be opened ahead of the pass on several threads. A failure met ahead of the
// pass is never noted: it is the pass's to meet again and report when it opens the file
// itself.
class VersionedFiles : public HostFiles, public DocumentReader {
 public:
  // The version of the file that openForReading would open under this name now; nothing
  // when it would open no regular file.
  virtual std::optional<FileVersion> versionOf(const ShortFileName& name) = 0;
  // A watch of the changes made in the directory from now on; nothing when the host cannot
  // show them all that way, and each name must be looked up again instead.
  virtual std::unique_ptr<DirectoryChanges> watchChanges() = 0;
};

}  // namespace kolp
