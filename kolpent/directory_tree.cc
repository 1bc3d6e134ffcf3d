#include "kolpent/directory_tree.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>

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

DirectoryTree::~DirectoryTree() {
  for (const Level& level : levels_) ::close(level.fd);
}

std::optional<TreeDirectory> DirectoryTree::next() {
  if (!begun_) {
    begun_ = true;
    return enter(top_, AT_FDCWD, top_);
  }
  while (!levels_.empty()) {
    Level& level = levels_.back();
    if (level.subdirectories.empty()) {
      ::close(level.fd);
      levels_.pop_back();
      continue;
    }
    const std::string name = std::move(level.subdirectories.back());
    level.subdirectories.pop_back();
    return enter(below(level.path, name), level.fd, name);
  }
  return std::nullopt;
}

// The top is the directory the user named, a link to it included; every directory below it
// is opened without following a link, so one put in a subdirectory's place since the names
// were read is not entered.
TreeDirectory DirectoryTree::enter(const std::string& path, int parentFd, const std::string& name) {
  const int noFollow = levels_.empty() ? 0 : O_NOFOLLOW;
  const int fd = ::openat(parentFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | noFollow);
  if (fd < 0) return {path, std::strerror(errno)};
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    const int error = errno;
    ::close(fd);
    return {path, std::strerror(error)};
  }
  if (onTheWay(info.st_dev, info.st_ino)) {
    ::close(fd);
    return {path, "a directory above it, mounted here again: not walked twice"};
  }
  Level level{path, fd, info.st_dev, info.st_ino, {}};
  if (!readSubdirectories(fd, level.subdirectories)) {
    const int error = errno;
    ::close(fd);
    return {path, std::strerror(error)};
  }
  // Given from the back: the last in byte order first.
  std::sort(level.subdirectories.begin(), level.subdirectories.end(), std::greater<>());
  levels_.push_back(std::move(level));
  return {path, std::nullopt};
}

bool DirectoryTree::onTheWay(dev_t device, ino_t inode) const {
  return std::any_of(levels_.begin(), levels_.end(),
                     [&](const Level& level) { return level.device == device && level.inode == inode; });
}

}  // namespace kolp
