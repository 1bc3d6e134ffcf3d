#include "kolpent/directory_tree.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kolp {

namespace {

// Whether the entry is a directory itself, not a link to one. Most file systems tell it in
// the entry; the others by a look at it that does not follow a link.
bool isSubdirectory(int dirFd, const dirent& entry) {
  if (entry.d_type != DT_UNKNOWN) return entry.d_type == DT_DIR;
  struct stat info {};
  return ::fstatat(dirFd, entry.d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(info.st_mode);
}

// The names of the subdirectories of the open directory, but the hidden ones; false, with
// errno set, when its entries cannot be read.
bool readSubdirectories(int dirFd, std::vector<std::string>& names) {
  const int listFd = ::dup(dirFd);
  DIR* list = listFd >= 0 ? ::fdopendir(listFd) : nullptr;
  if (list == nullptr) {
    const int error = errno;
    if (listFd >= 0) ::close(listFd);
    errno = error;
    return false;
  }
  errno = 0;
  while (const dirent* entry = ::readdir(list)) {
    if (entry->d_name[0] != '.' && isSubdirectory(dirFd, *entry)) names.emplace_back(entry->d_name);
    errno = 0;
  }
  const int error = errno;
  ::closedir(list);
  errno = error;
  return error == 0;
}

std::string below(const std::string& path, const std::string& name) {
  return path.ends_with('/') ? path + name : path + "/" + name;
}

}  // namespace

DirectoryTree::DirectoryTree(std::string top) : top_(std::move(top)) {}

DirectoryTree::~DirectoryTree() = default;

DirectoryTree::Opened::~Opened() { ::close(fd); }

// The smallest path pending is the smallest of all the paths still to be given: every one
// below it is longer, and it begins with it.
std::optional<TreeDirectory> DirectoryTree::next() {
  if (!begun_) {
    begun_ = true;
    return enter(top_, nullptr, top_);
  }
  if (pending_.empty()) return std::nullopt;
  Pending next = pending_.top();
  pending_.pop();
  return enter(next.path, next.parent, next.name);
}

// The top is the directory the user named, a link to it included; every directory below it
// is opened without following a link, so one put in a subdirectory's place since the names
// were read is not entered.
TreeDirectory DirectoryTree::enter(const std::string& path, const std::shared_ptr<const Opened>& parent,
                                   const std::string& name) {
  const int noFollow = parent ? O_NOFOLLOW : 0;
  const int fd = ::openat(parent ? parent->fd : AT_FDCWD, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | noFollow);
  if (fd < 0) return {path, std::strerror(errno)};
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    const int error = errno;
    ::close(fd);
    return {path, std::strerror(error)};
  }
  for (const Opened* above = parent.get(); above != nullptr; above = above->above.get()) {
    if (above->device == info.st_dev && above->inode == info.st_ino) {
      ::close(fd);
      return {path, "a directory above it, mounted here again: not walked twice", true};
    }
  }
  auto opened = std::make_shared<const Opened>(fd, info.st_dev, info.st_ino, parent);
  std::vector<std::string> subdirectories;
  if (!readSubdirectories(fd, subdirectories)) return {path, std::strerror(errno)};  // closed on the way out
  for (std::string& subdirectory : subdirectories) {
    pending_.push({below(path, subdirectory), std::move(subdirectory), opened});
  }
  return {path, std::nullopt};
}

}  // namespace kolp
