#include "platform/linux/files/replacement_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace kolp {

namespace {

// Only the permission bits go over: the set-id and sticky bits mean nothing on a text file.
constexpr mode_t permissionBits = 0777;

// A new name is tried as long as the names made are taken by entries already there.
constexpr int creationAttempts = 100;

}  // namespace

ReplacementFile::~ReplacementFile() {
  if (!hidden_.empty()) ::unlinkat(directoryFd_, hidden_.c_str(), 0);
}

ReplacementFile::ReplacementFile(ReplacementFile&& other) noexcept
    : directoryFd_(other.directoryFd_),
      entry_(std::move(other.entry_)),
      hidden_(std::exchange(other.hidden_, std::string())),
      replaced_(other.replaced_) {}

int ReplacementFile::create(int directoryFd, const std::string& entry, int& fd) {
  directoryFd_ = directoryFd;
  entry_ = entry;
  struct stat old {};
  if (::fstatat(directoryFd, entry.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0) {
    if (S_ISDIR(old.st_mode)) return EISDIR;
    if (S_ISREG(old.st_mode)) replaced_ = old;
  } else if (errno != ENOENT) {
    return errno;
  }
  // Made private at first when it is to take over another file's rights, which it is given
  // before anything is written into it.
  const mode_t mode = replaced_ ? 0600 : 0666;
  fd = -1;
  std::string hidden;
  for (int attempt = 0; fd < 0 && attempt < creationAttempts; ++attempt) {
    hidden = "." + entry + "." + std::to_string(::getpid()) + "." + std::to_string(attempt);
    fd = ::openat(directoryFd, hidden.c_str(),
                  O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, mode);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) return errno;
  hidden_ = hidden;
  if (replaced_) {
    // The group is given where this user may give it; the rights in any case.
    if (::fchown(fd, static_cast<uid_t>(-1), replaced_->st_gid) != 0) {
      // The file keeps this user's group.
    }
    if (::fchmod(fd, replaced_->st_mode & permissionBits) != 0) {
      const int error = errno;
      ::close(fd);
      fd = -1;
      return error;
    }
  }
  return 0;
}

int ReplacementFile::takeName() {
  if (hidden_.empty()) return ENOENT;
  if (::renameat(directoryFd_, hidden_.c_str(), directoryFd_, entry_.c_str()) != 0) return errno;
  hidden_.clear();
  return 0;
}

}  // namespace kolp
