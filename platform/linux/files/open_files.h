#pragma once
// The files the Linux files open: a file of the directory read from its start a chunk at a
// time, and the file written to replace one of its names. Each keeps the host's words for
// its last failure, naming the entry it was opened under.

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/file_chunk.h"
#include "platform/host_files.h"
#include "platform/linux/files/file_failures.h"
#include "platform/linux/files/pending_listing.h"
#include "platform/linux/files/replacement_file.h"

namespace kolp {

// Where an open file lies on the host: two open files are one when these are equal.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
};

class LinuxOpenFile : public HostFile {
 public:
  // Takes the descriptor, which it closes when it goes.
  LinuxOpenFile(int fd, std::optional<FileIdentity> identity, const std::string& entry)
      : fd_(fd), entry_(entry), identity_(identity) {}
  ~LinuxOpenFile() override;
  LinuxOpenFile(const LinuxOpenFile&) = delete;
  LinuxOpenFile& operator=(const LinuxOpenFile&) = delete;

  // Looked up on the open file the first time it is asked for; a file whose status cannot
  // be read has no identity and is the same as no other.
  std::optional<FileIdentity> identity() const;
  // A file that no longer holds its descriptor (read whole, or as far as it is wanted) may
  // have lost its inode, and with it its identity, to a file made since: a document removed
  // after a worker read it, whose number the new report took. It is only ever the file that
  // another held when it was read (wasFile), never one made after.
  bool sameFileAs(const HostFile& other) const override;
  // Whether this open file is the file that lies there on the host.
  virtual bool isFile(const FileIdentity& there) const;
  // Whether this open file is one that lay on the host under a name before any file made
  // since: the same as isFile, but for a file made with no name.
  virtual bool wasFile(const FileIdentity& there) const { return isFile(there); }

  std::string failureReason() const override { return failure_.text(); }
  void recordFailure(const char* action, int error, const char* detail = nullptr) {
    failure_ = {action, entry_, error, detail};
  }
  // A failure of another entry's that this file's work met.
  void recordFailureOf(const char* action, const char* entry, int error) { failure_ = {action, entry, error}; }

 protected:
  static FileIdentity identityOf(const struct stat& info) { return {info.st_dev, info.st_ino}; }
  void setIdentity(FileIdentity identity) { identity_ = identity; }
  int fd_;

 private:
  std::string entry_;  // the name the file was opened under, for the host's words on a failure
  FailureReason failure_;
  mutable std::optional<FileIdentity> identity_;
};

// A file being written, with no name of its own (or a hidden one) until it is kept (see
// replacement_file.h). It is also the file its name held when it was made, which a read of
// that name finds until the rename.
class LinuxWriteFile : public LinuxOpenFile {
 public:
  // `listing`: the new listing that takes the name DIRLIST in the same step as this file takes
  // its own, or nothing.
  LinuxWriteFile(int fd, const struct stat& info, const std::string& entry, ReplacementFile replacement,
                 PendingListing* listing);

  bool isFile(const FileIdentity& there) const override {
    return LinuxOpenFile::isFile(there) || replaced_ == there;
  }
  // The file it replaces; it had no name of its own to be read under.
  bool wasFile(const FileIdentity& there) const override { return replaced_ == there; }
  // The room of the last block is taken first, so that a disk found full at the end leaves
  // the earlier file under the name, not a report without its end. (A file system that
  // cannot reserve room is written as it comes.) The blocks reach the disk before the name
  // does, so that the name never stands for a file whose blocks a crash could still take away.
  // A new listing paired with the file takes its name right before the file's own rename,
  // after everything that can fail for want of room: when it cannot, neither name changes.
  FileFailure keepUnderName() override;
  FileFailure readBlocks(std::span<std::uint8_t>, int&) override { return FileFailure::mediaError; }
  // A full disk and a limit of file size are met at the very block that meets them, which is
  // cut off again when it reaches the disk only in part: they leave exactly the blocks before
  // it. Blocks whose room on the disk is reserved ahead, within the limit of file size, cannot
  // meet either, so they are written many at a time (a write a block was a fifth of the
  // pass's own time); any other block, and every block once the file has its name, is written
  // as it comes. A fault of the disk itself is met where the blocks it spoils are written.
  FileFailure writeBlock(const Block& block) override;

 private:
  // Room on the disk for one more block after those written, the file's length unchanged;
  // 0 or errno.
  int reserveLastBlock() const;
  // Room on the disk for the blocks up to `end` and a batch more, within the limit of file
  // size; false when none can be reserved for them.
  bool reserveUpTo(off_t end);
  // Writes the blocks taken; a block written only in part is cut off again.
  FileFailure writeTaken();

  // The blocks taken are written at once when they fill this many bytes.
  static constexpr std::size_t batchBytes = 64 * 1024;
  off_t written_ = 0;
  std::vector<std::uint8_t> taken_;  // blocks taken, not yet written, in reserved room
  off_t reserved_ = 0;               // room reserved up to here
  bool reserves_ = true;             // the file system reserves room
  bool named_ = false;               // the file has taken its name
  ReplacementFile replacement_;
  PendingListing* listing_;
  std::optional<FileIdentity> replaced_;
};

// A file read from its start: its first chunk read by the open, the rest a chunk at a time.
class LinuxReadFile : public LinuxOpenFile {
 public:
  // `identity`: the open file's, when the open looked its status up and found a regular file.
  LinuxReadFile(int fd, std::optional<FileIdentity> identity, const std::string& entry)
      : LinuxOpenFile(fd, identity, entry), chunk_(newChunkRoom()) {}

  // Reads the first chunk of the file, as the open must: a directory or a pipe shows here,
  // since neither can be read from a given position. `length`, when the open looked up the
  // file's status: a chunk that brings exactly that many bytes holds all of the file, which
  // is then read no further, like one that ends short. 0, or the read's errno.
  int readFirstChunk(std::optional<off_t> length);
  // Right after the first read: the chunk as read, which tells whether the file holds a
  // document to read as its text, and the open file, which such a document is read from.
  // Past this chunk a file gives more only if it is a regular one, whose reads end short
  // only at its end: the first blocks read are these bytes, whatever it is. They stay where
  // they are until the first blocks are read.
  std::span<const std::uint8_t> chunkRead() const { return std::span(*chunk_).first(held_); }
  int descriptor() const { return fd_; }
  // Closes the descriptor once the file's identity is known: nothing past the first chunk is
  // read of it (it holds all of the file, or all that is wanted of it). A read past the chunk
  // of a longer file fails from then on.
  void letDescriptorGo();
  // A failure of the first read that is not about what the entry is: shown at the first block.
  void holdFailure(FileFailure failure) { heldFailure_ = failure; }
  // Right after the first read: whether the first chunk holds all of the file, which is then
  // read no further.
  bool readWhole() const { return endSeen_; }

  // What is left of the chunk, as far as the room takes it (the chunk holds whole blocks up
  // to the end of the file), the next chunk read first when this one is used up and the end
  // is not yet seen.
  FileFailure readBlocks(std::span<std::uint8_t> room, int& bytesRead) override;
  // A chunk of which nothing was read yet is handed over whole in its room, and the file
  // reads its next chunk into the room it takes in exchange; else as readBlocks.
  FileFailure readChunk(std::unique_ptr<ChunkRoom>& room, int& bytesRead) override;
  FileFailure writeBlock(const Block&) override { return FileFailure::mediaError; }

 private:
  // A read that returns less than was asked for has met the end of the file (for a regular
  // file only the end makes a read short), so no read is made only to be told that nothing
  // follows: most documents are smaller than one chunk.
  void holdRead(std::size_t got, std::size_t asked) {
    held_ = got;
    next_ = 0;
    if (got < asked) endSeen_ = true;
  }
  // Makes sure a byte of the chunk is at hand, unless the file has ended: the failure held
  // from the first read, or the read of the next chunk once this one is used up.
  FileFailure chunkAtHand();
  FileFailure refill();
  // A chunk that would begin in a hole of a sparse file begins at the data after it instead
  // (see the .cc). False when the chunk begins in data, or the host cannot tell.
  bool skippedHole();

  bool statusSeen_ = false;  // past the first chunk: the file is a regular one
  bool mayHaveHoles_ = false;
  FileFailure heldFailure_ = FileFailure::none;
  off_t consumed_ = 0;  // bytes of the file before the chunk
  // A room of its own, or the one it took in exchange for it (readChunk).
  std::unique_ptr<ChunkRoom> chunk_;
  std::size_t held_ = 0;
  std::size_t next_ = 0;
  bool endSeen_ = false;
};

}  // namespace kolp
