#include "platform/linux/files/replacement_file.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string_view>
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
      unnamedFd_(std::exchange(other.unnamedFd_, -1)),
      hidden_(std::exchange(other.hidden_, std::string())),
      replaced_(other.replaced_) {}

std::string hiddenNameOf(std::string_view entry, pid_t pid, int attempt) {
  std::string name(".");
  name.append(entry).append(".").append(std::to_string(pid)).append(".").append(std::to_string(attempt));
  return name;
}

namespace {

// A number as to_string writes it, at most `largest`: digits only, no leading zero.
std::optional<long> decimalOf(std::string_view digits, long largest) {
  if (digits.empty() || digits.size() > 10 || (digits.size() > 1 && digits.front() == '0')) return std::nullopt;
  long value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if (value > largest) return std::nullopt;
  return value;
}

}  // namespace

std::optional<pid_t> hiddenNameMaker(std::string_view entry, std::string_view name) {
  if (name.size() < entry.size() + 2 || name.front() != '.' || name.substr(1, entry.size()) != entry ||
      name[entry.size() + 1] != '.') {
    return std::nullopt;
  }
  std::string_view numbers = name.substr(entry.size() + 2);
  const std::size_t dot = numbers.find('.');
  if (dot == std::string_view::npos) return std::nullopt;
  std::optional<long> pid = decimalOf(numbers.substr(0, dot), 0x7fffffff);
  if (!pid || *pid == 0 || !decimalOf(numbers.substr(dot + 1), creationAttempts - 1)) return std::nullopt;
  return static_cast<pid_t>(*pid);
}

bool removeIfLeftOver(int directoryFd, std::string_view entry, const char* name) {
  std::optional<pid_t> maker = hiddenNameMaker(entry, name);
  if (!maker) return false;
  struct stat info {};
  if (::fstatat(directoryFd, name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode)) return false;
  // No signal is sent: the call only asks whether a process of that number exists.
  if (::kill(*maker, 0) == 0 || errno != ESRCH) return false;
  return ::unlinkat(directoryFd, name, 0) == 0;
}

std::string ReplacementFile::hiddenName(int attempt) const { return hiddenNameOf(entry_, ::getpid(), attempt); }

int ReplacementFile::create(int directoryFd, const std::string& entry, int& fd, Start start) {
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
  fd = start == Start::unnamed ? ::openat(directoryFd, ".", O_WRONLY | O_TMPFILE | O_CLOEXEC, mode) : -1;
  if (fd >= 0) {
    unnamedFd_ = fd;
  } else if (const int error = createHidden(mode, fd); error != 0) {
    return error;
  }
  if (replaced_) {
    // The group is given where this user may give it; the rights in any case.
    if (::fchown(fd, static_cast<uid_t>(-1), replaced_->st_gid) != 0) {
      // The file keeps this user's group.
    }
    if (::fchmod(fd, replaced_->st_mode & permissionBits) != 0) {
      const int error = errno;
      ::close(fd);
      fd = -1;
      unnamedFd_ = -1;
      return error;
    }
  }
  return 0;
}

int ReplacementFile::createHidden(mode_t mode, int& fd) {
  fd = -1;
  std::string hidden;
  for (int attempt = 0; fd < 0 && attempt < creationAttempts; ++attempt) {
    hidden = hiddenName(attempt);
    fd = ::openat(directoryFd_, hidden.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, mode);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) return errno;
  hidden_ = hidden;
  return 0;
}

// The file is linked by the name /proc gives its descriptor, which needs no privilege; a
// process without /proc may still link the descriptor itself where it is privileged to.
int ReplacementFile::linkHidden() {
  const std::string held = "/proc/self/fd/" + std::to_string(unnamedFd_);
  for (int attempt = 0; attempt < creationAttempts; ++attempt) {
    const std::string hidden = hiddenName(attempt);
    int result = ::linkat(AT_FDCWD, held.c_str(), directoryFd_, hidden.c_str(), AT_SYMLINK_FOLLOW);
    if (result != 0 && errno == ENOENT) result = ::linkat(unnamedFd_, "", directoryFd_, hidden.c_str(), AT_EMPTY_PATH);
    if (result == 0) {
      hidden_ = hidden;
      unnamedFd_ = -1;
      return 0;
    }
    if (errno != EEXIST) return errno;
  }
  return EEXIST;
}

int ReplacementFile::takeName(const std::function<int()>& first) {
  if (unnamedFd_ >= 0) {
    if (const int error = linkHidden(); error != 0) return error;
  }
  if (hidden_.empty()) return ENOENT;
  if (first) {
    if (const int error = first(); error != 0) return error;
  }
  if (::renameat(directoryFd_, hidden_.c_str(), directoryFd_, entry_.c_str()) != 0) return errno;
  hidden_.clear();
  return 0;
}

std::optional<std::string> ReplacementFile::keepHidden() {
  if (unnamedFd_ >= 0) {
    if (const int error = linkHidden(); error != 0) {
      errno = error;
      return std::nullopt;
    }
  }
  if (hidden_.empty()) {
    errno = ENOENT;
    return std::nullopt;
  }
  return std::exchange(hidden_, std::string());
}

int ReplacementFile::adopt(int directoryFd, const std::string& entry, const std::string& hidden) {
  if (!isHiddenNameFor(entry, hidden)) return EINVAL;
  struct stat info {};
  if (::fstatat(directoryFd, hidden.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return errno;
  if (!S_ISREG(info.st_mode)) return EINVAL;
  directoryFd_ = directoryFd;
  entry_ = entry;
  hidden_ = hidden;
  return 0;
}

bool ReplacementFile::isHiddenNameFor(const std::string& entry, const std::string& name) {
  const std::string start = "." + entry + ".";
  if (name.compare(0, start.size(), start) != 0) return false;
  // Two numbers of at most 19 digits, one dot between.
  const auto isNumber = [](std::string_view digits) {
    return !digits.empty() && digits.size() < 20 &&
           std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  const std::string_view numbers = std::string_view(name).substr(start.size());
  const auto dot = numbers.find('.');
  return dot != std::string_view::npos && isNumber(numbers.substr(0, dot)) && isNumber(numbers.substr(dot + 1));
}

}  // namespace kolp
