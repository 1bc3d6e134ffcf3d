/*
 * Tells versions of a file apart by the status the system reports, and moves a descriptor between
 * owners so that one closes it.
 */
#include "platform/linux/files/versioned_files.h"

#include <unistd.h>

#include <utility>

namespace kolp {

namespace {

bool sameTime(const timespec& one, const timespec& two) {
  return one.tv_sec == two.tv_sec && one.tv_nsec == two.tv_nsec;
}

}  // namespace

bool FileVersion::operator==(const FileVersion& other) const {
  // A rewrite in place to the same length keeps device, inode and size, so only the times show it.
  return device == other.device && inode == other.inode && size == other.size &&
         sameTime(modified, other.modified) && sameTime(changed, other.changed);
}

FileVersion versionOf(const struct stat& info) {
  return {info.st_dev, info.st_ino, info.st_size, info.st_mtim, info.st_ctim};
}

std::optional<FileVersion> versionThrough(int descriptor) {
  struct stat info {};
  if (::fstat(descriptor, &info) != 0) return std::nullopt;
  return versionOf(info);
}

OpenDescriptor& OpenDescriptor::operator=(OpenDescriptor&& other) noexcept {
  if (this != &other) {
    // The descriptor held so far would leak if fd_ were overwritten first.
    close();
    fd_ = other.release();
  }
  return *this;
}

int OpenDescriptor::release() { return std::exchange(fd_, -1); }

void OpenDescriptor::close() {
  // fd_ is already -1 when the descriptor closes, so the destructor cannot close a reused number.
  if (fd_ >= 0) ::close(std::exchange(fd_, -1));
}

}  // namespace kolp
