#include "platform/linux/files/open_files.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <limits>
#include <cerrno>
#include <cstring>
#include <utility>

namespace kolp {

LinuxOpenFile::~LinuxOpenFile() {
  if (fd_ >= 0) ::close(fd_);
}

std::optional<FileIdentity> LinuxOpenFile::identity() const {
    if (!identity_) {
      struct stat info {};
      if (::fstat(fd_, &info) == 0) identity_ = identityOf(info);
    }
    return identity_;
  }

bool LinuxOpenFile::sameFileAs(const HostFile& other) const {
    const auto* open = dynamic_cast<const LinuxOpenFile*>(&other);
    if (open == nullptr) return false;
    std::optional<FileIdentity> mine = identity();
    if (!mine) return false;
    return fd_ >= 0 ? open->isFile(*mine) : open->wasFile(*mine);
  }

bool LinuxOpenFile::isFile(const FileIdentity& there) const {
    std::optional<FileIdentity> mine = identity();
    return mine && *mine == there;
  }

LinuxWriteFile::LinuxWriteFile(int fd, const struct stat& info, const std::string& entry, ReplacementFile replacement,
                               PendingListing* listing)
    : LinuxOpenFile(fd, identityOf(info), entry), replacement_(std::move(replacement)), listing_(listing) {
  if (replacement_.replaced()) replaced_ = identityOf(*replacement_.replaced());
}

// The blocks taken are written first, and the room reserved past them given back: the file
// takes exactly the room of its blocks, and of the last one the close writes.
FileFailure LinuxWriteFile::keepUnderName() {
    if (const FileFailure failure = writeTaken(); failure != FileFailure::none) return failure;
    if (reserved_ > written_ && ::ftruncate(fd_, written_) != 0) {
      // The room stays reserved; the file's length is right either way.
    }
    reserved_ = written_;
    if (const int error = reserveLastBlock(); error != 0) {
      recordFailure("cannot write", error);
      return failureFor(error, FileAccess::transfer);
    }
    if (::fsync(fd_) != 0) {
      const int error = errno;
      recordFailure("cannot write", error);
      return failureFor(error, FileAccess::transfer);
    }
    int listingError = 0;
    const auto listingFirst = [this, &listingError] { return listingError = listing_->takeName(); };
    if (const int error = listing_ != nullptr ? replacement_.takeName(listingFirst) : replacement_.takeName();
        error != 0) {
      if (listingError != 0) {
        recordFailureOf("cannot replace", PendingListing::listingEntry, error);
      } else {
        recordFailure("cannot replace", error);
      }
      return failureFor(error, FileAccess::creating);
    }
    named_ = true;
    return FileFailure::none;
  }

int LinuxWriteFile::reserveLastBlock() const {
    int result;
    do {
      result = ::fallocate(fd_, FALLOC_FL_KEEP_SIZE, written_, blockSize);
    } while (result != 0 && errno == EINTR);
    if (result == 0 || errno == EOPNOTSUPP || errno == ENOSYS) return 0;
    return errno;
  }

bool LinuxWriteFile::reserveUpTo(off_t end) {
    if (!reserves_ || named_) return false;
    // The limit as it stands now, in whole blocks: the block that passes it is written alone.
    rlimit size {};
    const rlim_t limit = ::getrlimit(RLIMIT_FSIZE, &size) == 0 ? size.rlim_cur : RLIM_INFINITY;
    const rlim_t largest = std::numeric_limits<off_t>::max();
    const off_t sizeLimit = static_cast<off_t>(std::min(limit, largest) / blockSize * blockSize);
    const off_t upTo = std::min<off_t>(end + static_cast<off_t>(batchBytes), sizeLimit);
    if (upTo < end) return false;
    int result;
    do {
      result = ::fallocate(fd_, FALLOC_FL_KEEP_SIZE, reserved_, upTo - reserved_);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
      if (errno == EOPNOTSUPP || errno == ENOSYS) reserves_ = false;
      return false;
    }
    reserved_ = upTo;
    return true;
  }

FileFailure LinuxWriteFile::writeBlock(const Block& block) {
    const off_t end = written_ + static_cast<off_t>(taken_.size() + block.size());
    if (end <= reserved_ || reserveUpTo(end)) {
      taken_.insert(taken_.end(), block.begin(), block.end());
      return taken_.size() >= batchBytes ? writeTaken() : FileFailure::none;
    }
    if (const FileFailure failure = writeTaken(); failure != FileFailure::none) return failure;
    taken_.assign(block.begin(), block.end());
    return writeTaken();
  }

FileFailure LinuxWriteFile::writeTaken() {
    std::size_t done = 0;
    while (done < taken_.size()) {
      ssize_t put = ::write(fd_, taken_.data() + done, taken_.size() - done);
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) {
        int error = put < 0 ? errno : ENOSPC;
        recordFailure("cannot write", error);
        written_ += static_cast<off_t>(done / blockSize * blockSize);
        if (::ftruncate(fd_, written_) != 0) {
          // The partial block stays; the failure below is what the program reports.
        }
        taken_.clear();
        return failureFor(error, FileAccess::transfer);
      }
      done += static_cast<std::size_t>(put);
    }
    written_ += static_cast<off_t>(taken_.size());
    taken_.clear();
    return FileFailure::none;
  }

void LinuxReadFile::letDescriptorGo() {
  if (fd_ < 0) return;
  identity();
  ::close(std::exchange(fd_, -1));
}

int LinuxReadFile::readFirstChunk(std::optional<off_t> length) {
    ssize_t got;
    do {
      got = ::pread(fd_, chunk_->data(), fileChunkBytes, 0);
    } while (got < 0 && errno == EINTR);
    if (got < 0) return errno;
    holdRead(static_cast<std::size_t>(got), fileChunkBytes);
    if (length && got == *length) endSeen_ = true;
    return 0;
  }

FileFailure LinuxReadFile::chunkAtHand() {
  if (heldFailure_ != FileFailure::none) return std::exchange(heldFailure_, FileFailure::none);
  return next_ == held_ ? refill() : FileFailure::none;
}

FileFailure LinuxReadFile::readBlocks(std::span<std::uint8_t> room, int& bytesRead) {
  if (FileFailure failure = chunkAtHand(); failure != FileFailure::none) return failure;
  std::size_t count = std::min(room.size(), held_ - next_);
  std::memcpy(room.data(), chunk_->data() + next_, count);
  next_ += count;
  bytesRead = static_cast<int>(count);
  return FileFailure::none;
}

FileFailure LinuxReadFile::readChunk(std::unique_ptr<ChunkRoom>& room, int& bytesRead) {
  if (FileFailure failure = chunkAtHand(); failure != FileFailure::none) return failure;
  if (next_ != 0) return readBlocks(chunkOf(*room), bytesRead);
  std::swap(room, chunk_);
  next_ = held_;
  bytesRead = static_cast<int>(held_);
  return FileFailure::none;
}

FileFailure LinuxReadFile::refill() {
    consumed_ += static_cast<off_t>(held_);
    held_ = 0;
    next_ = 0;
    if (endSeen_) return FileFailure::none;
    if (fd_ < 0) {
      recordFailure("cannot read", EBADF, "the rest of it is not read: its file was let go after its first chunk");
      return FileFailure::mediaError;
    }
    // Past its first chunk only a regular file is read on; anything else has given all it
    // will give the program. Its status also tells whether it may have holes.
    if (!statusSeen_) {
      struct stat info {};
      if (::fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode)) {
        endSeen_ = true;
        return FileFailure::none;
      }
      statusSeen_ = true;
      setIdentity(identityOf(info));
      // Fewer blocks on the disk than its length needs: a sparse file (or a packed one).
      mayHaveHoles_ = static_cast<off_t>(info.st_blocks) * 512 < info.st_size;
    }
    if (mayHaveHoles_ && skippedHole()) return FileFailure::none;
    ssize_t got;
    do {
      got = ::pread(fd_, chunk_->data(), fileChunkBytes, consumed_);
    } while (got < 0 && errno == EINTR);
    if (got < 0) {
      int error = errno;
      recordFailure("cannot read", error);
      return failureFor(error, FileAccess::transfer);
    }
    holdRead(static_cast<std::size_t>(got), fileChunkBytes);
    return FileFailure::none;
  }

// A chunk that would begin in a hole of a sparse file (a disk image, a database) begins at
// the data after it instead, and one block of zero bytes, the last block of the hole,
// stands for the whole hole: zero bytes are dropped inside a line, so a run of them reads
// like any other, and the hole costs no read however large it is. A hole that runs to the
// end of the file ends the data with that block. False when the chunk begins in data, or
// the host cannot tell: then it is read as it stands.
bool LinuxReadFile::skippedHole() {
    off_t data = ::lseek(fd_, consumed_, SEEK_DATA);
    if (data < 0) {
      if (errno != ENXIO) return false;
      off_t end = ::lseek(fd_, 0, SEEK_END);
      if (end <= consumed_) return false;  // at the end, which the read finds
      endSeen_ = true;
    } else {
      off_t dataBlock = data / blockSize * blockSize;
      if (dataBlock <= consumed_) return false;
      consumed_ = dataBlock - blockSize;
    }
    std::memset(chunk_->data(), 0, blockSize);
    held_ = blockSize;
    next_ = 0;
    return true;
  }

}  // namespace kolp
