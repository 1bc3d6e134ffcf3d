#include "platform/linux/linux_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/dos_names.h"

namespace kolp {

namespace {

// The one table from errno to a failure kind, by what the program was doing.
//   - A name that leads to no readable regular file of the directory (missing, a link that
//     leaves the directory or loops, a file this user may not read) is not found: for the
//     program such a file is not there.
//   - On create, whatever keeps this directory from taking the file is "cannot create", the
//     answer a PC gives for a full directory or an old file that cannot be replaced: no
//     permission on the directory or on the old file, no room for another entry or inode, an
//     old entry that is a directory, too many open files.
//   - A read-only file system is the write-protected disk, and so is a block write refused.
//   - No room for data on a block write is the full disk; so is a file grown past its limit.
//   - A missing device or medium is the drive not ready.
//   - Every other fault, EIO included, is a media error.
struct ErrnoMapping {
  int error;
  FileFailure opening;
  FileFailure creating;
  FileFailure transfer;  // reading or writing a block
};

constexpr FileFailure notFound = FileFailure::notFound;
constexpr FileFailure cannotCreate = FileFailure::cannotCreate;
constexpr FileFailure writeProtected = FileFailure::writeProtected;
constexpr FileFailure notReady = FileFailure::notReady;
constexpr FileFailure diskFull = FileFailure::diskFull;
constexpr FileFailure mediaError = FileFailure::mediaError;

// clang-format off
constexpr ErrnoMapping errnoTable[] = {
    // errno        opening        creating        a block
    {ENOENT,        notFound,      cannotCreate,   mediaError},
    {ENOTDIR,       notFound,      cannotCreate,   mediaError},
    {EISDIR,        notFound,      cannotCreate,   mediaError},
    {ELOOP,         notFound,      cannotCreate,   mediaError},
    {EXDEV,         notFound,      cannotCreate,   mediaError},
    {ENAMETOOLONG,  notFound,      cannotCreate,   mediaError},
    {EEXIST,        notFound,      cannotCreate,   mediaError},
    {EACCES,        notFound,      cannotCreate,   writeProtected},
    {EPERM,         notFound,      cannotCreate,   writeProtected},
    {EMFILE,        cannotCreate,  cannotCreate,   mediaError},
    {ENFILE,        cannotCreate,  cannotCreate,   mediaError},
    {ENOSPC,        diskFull,      cannotCreate,   diskFull},
    {EDQUOT,        diskFull,      cannotCreate,   diskFull},
    {EFBIG,         diskFull,      diskFull,       diskFull},
    {EROFS,         writeProtected, writeProtected, writeProtected},
    {ENXIO,         notReady,      notReady,       notReady},
    {ENODEV,        notReady,      notReady,       notReady},
    {ENOMEDIUM,     notReady,      notReady,       notReady},
};
// clang-format on

enum class Access { opening, creating, transfer };

FileFailure failureFor(int error, Access access) {
  for (const ErrnoMapping& row : errnoTable) {
    if (row.error != error) continue;
    if (access == Access::opening) return row.opening;
    return access == Access::creating ? row.creating : row.transfer;
  }
  return mediaError;
}

// Reads ahead at most this much: the program reads only the first lines of most documents.
constexpr std::size_t readAhead = 4096;

// An open file of the directory, known by its device and inode, so that two open files can
// be told to be one whatever names led to them.
class LinuxOpenFile : public HostFile {
 public:
  LinuxOpenFile(int fd, const struct stat& info)
      : fd_(fd), device_(info.st_dev), inode_(info.st_ino) {}
  ~LinuxOpenFile() override { ::close(fd_); }
  LinuxOpenFile(const LinuxOpenFile&) = delete;
  LinuxOpenFile& operator=(const LinuxOpenFile&) = delete;

  bool sameFileAs(const HostFile& other) const override {
    const auto* open = dynamic_cast<const LinuxOpenFile*>(&other);
    return open != nullptr && open->device_ == device_ && open->inode_ == inode_;
  }

 protected:
  int fd_;

 private:
  dev_t device_;
  ino_t inode_;
};

class LinuxReadFile : public LinuxOpenFile {
 public:
  LinuxReadFile(int fd, const struct stat& info) : LinuxOpenFile(fd, info), sizeAtOpen_(info.st_size) {}

  FileFailure readBlock(Block& block, int& bytesRead) override {
    if (next_ == held_) {
      FileFailure failure = refill();
      if (failure != FileFailure::none) return failure;
    }
    std::size_t count = std::min<std::size_t>(blockSize, held_ - next_);
    std::memcpy(block.data(), chunk_.data() + next_, count);
    next_ += count;
    bytesRead = static_cast<int>(count);
    return FileFailure::none;
  }

  FileFailure writeBlock(const Block&) override { return FileFailure::mediaError; }

 private:
  // Fills the chunk as far as the file goes; a short chunk is the end of the file. Once the
  // chunk reaches the size the file had when it was opened, no read is made only to be told
  // that nothing follows: most documents are smaller than one chunk, and the next refill
  // still finds whatever was added since.
  FileFailure refill() {
    consumed_ += static_cast<off_t>(held_);
    next_ = 0;
    held_ = 0;
    while (held_ < chunk_.size()) {
      ssize_t got = ::read(fd_, chunk_.data() + held_, chunk_.size() - held_);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) return failureFor(errno, Access::transfer);
      if (got == 0) break;
      held_ += static_cast<std::size_t>(got);
      if (consumed_ + static_cast<off_t>(held_) >= sizeAtOpen_) break;
    }
    return FileFailure::none;
  }

  off_t sizeAtOpen_;
  off_t consumed_ = 0;  // bytes of the file before the chunk
  // Only the bytes read into it are ever looked at, so it is not cleared at each open.
  std::array<std::uint8_t, readAhead> chunk_;
  std::size_t held_ = 0;
  std::size_t next_ = 0;
};

class LinuxWriteFile : public LinuxOpenFile {
 public:
  LinuxWriteFile(int fd, const struct stat& info) : LinuxOpenFile(fd, info) {}

  FileFailure readBlock(Block&, int&) override { return FileFailure::mediaError; }

  // One write per block. A block that reaches the disk only in part is cut off again, so a
  // full disk leaves exactly the blocks written before the failing one.
  FileFailure writeBlock(const Block& block) override {
    std::size_t done = 0;
    while (done < block.size()) {
      ssize_t put = ::write(fd_, block.data() + done, block.size() - done);
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) {
        int error = put < 0 ? errno : ENOSPC;
        if (::ftruncate(fd_, written_) != 0) {
          // The partial block stays; the failure below is what the program reports.
        }
        return failureFor(error, Access::transfer);
      }
      done += static_cast<std::size_t>(put);
    }
    written_ += static_cast<off_t>(block.size());
    return FileFailure::none;
  }

 private:
  off_t written_ = 0;
};

bool isRegularFile(int fd, struct stat& info) {
  return ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
}

// Only the ASCII letters have a case here, as in the name rule.
std::string withLetters(const std::string& name, bool capitals) {
  std::string spelt = name;
  for (char& c : spelt) {
    if (capitals && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (!capitals && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return spelt;
}

// Whether a directory entry must be kept in the small index of mixed spellings. A listed name
// without a "~" can only be the plain DOS name of an entry of the 8 + 3 form that differs
// from it in letter case at most; the spellings in capitals and in small letters are tried
// on the directory itself, so only an entry that mixes the two is kept in memory, and a
// large directory of names in one case costs no memory for its names.
bool spelledInSmallLetters(const std::string& entry) {
  return fitsDosForm(entry) && entry == withLetters(entry, false) &&
         entry != withLetters(entry, true);
}

bool mixesLetterCase(const std::string& entry) {
  return fitsDosForm(entry) && entry != withLetters(entry, true) &&
         entry != withLetters(entry, false);
}

}  // namespace

LinuxFiles::LinuxFiles(const std::string& directory)
    : directoryFd_(::open(directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)) {}

LinuxFiles::~LinuxFiles() {
  if (directoryFd_ >= 0) ::close(directoryFd_);
}

bool LinuxFiles::entryExists(const std::string& entry, struct stat& info) const {
  return ::fstatat(directoryFd_, entry.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
}

const HostNameIndex& LinuxFiles::names(bool everyName) {
  if (names_ && (namesComplete_ || !everyName)) return *names_;
  std::vector<std::string> entries;
  smallLetterNames_ = false;
  int fd = ::openat(directoryFd_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (DIR* dir = fd >= 0 ? ::fdopendir(fd) : nullptr) {
    while (const dirent* entry = ::readdir(dir)) {
      std::string name = entry->d_name;
      if (name == "." || name == "..") continue;
      if (spelledInSmallLetters(name)) smallLetterNames_ = true;
      if (everyName || mixesLetterCase(name)) entries.push_back(std::move(name));
    }
    ::closedir(dir);
  } else if (fd >= 0) {
    ::close(fd);
  }
  ++directoryScans_;
  names_.emplace(entries);
  namesComplete_ = everyName;
  return *names_;
}

// The entry spelt exactly like the name comes first. A name without a "~" is otherwise the
// plain DOS name of the first, in byte order, of its spellings in other letter case, if it
// has the 8 + 3 form at all; capitals sort before small letters, so the spelling all in
// capitals comes first, any mixed spelling next, and the one all in small letters last. Only
// a name with a "~" can be the alias of a long name, found in the index of every name.
std::optional<std::string> LinuxFiles::resolve(const ShortFileName& name, struct stat& info) {
  return resolveWith(name, [&](const std::string& entry) { return entryExists(entry, info); });
}

template <typename Exists>
std::optional<std::string> LinuxFiles::resolveWith(const ShortFileName& name, Exists&& exists) {
  std::string exact = hostName(name);
  if (!isPlainHostName(exact)) return std::nullopt;
  if (exists(exact)) return exact;
  if (exact.find('~') != std::string::npos) {
    std::optional<std::string> entry = names(true).find(name);
    if (entry && exists(*entry)) return entry;
    return std::nullopt;
  }
  if (!fitsDosForm(exact)) return std::nullopt;
  if (std::string capitals = withLetters(exact, true); capitals != exact) {
    if (exists(capitals)) return capitals;
  }
  if (std::optional<std::string> mixed = names(false).find(name)) {
    if (exists(*mixed)) return mixed;
  }
  // The directory has been read by now: the spelling in small letters is tried only when it
  // holds such names at all, so a name that is simply missing costs one look, not two.
  if (std::string small = withLetters(exact, false); small != exact && smallLetterNames_) {
    if (exists(small)) return small;
  }
  return std::nullopt;
}

// Opens an entry of the directory. A symbolic link is followed only while it stays inside
// the directory: a document may well be a link to another file of the same directory, but a
// listing line must never lead the program to read a file elsewhere. Where the kernel
// cannot resolve a name under that rule, links are not followed at all.
int LinuxFiles::openBeneath(const std::string& entry, int flags) {
  flags |= O_CLOEXEC;
  if ((flags & O_PATH) == 0) flags |= O_NOCTTY;  // a path handle takes no other flags
  if (beneathWorks_) {
    open_how how{};
    how.flags = static_cast<std::uint64_t>(flags);
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    long fd = ::syscall(SYS_openat2, directoryFd_, entry.c_str(), &how, sizeof how);
    if (fd >= 0) return static_cast<int>(fd);
    // A kernel without the call, or a sandbox that refuses it: links are not followed.
    if (errno == ENOSYS) beneathWorks_ = false;
    if (errno != ENOSYS && errno != EPERM) return -1;
  }
  return ::openat(directoryFd_, entry.c_str(), flags | O_NOFOLLOW);
}

FileFailure LinuxFiles::openForReading(const ShortFileName& name, std::unique_ptr<HostFile>& file) {
  if (name.device != ShortFileName::Device::none) return FileFailure::notFound;
  if (directoryFd_ < 0) return FileFailure::notReady;
  // Each spelling the name rule allows is opened straight away, so a document costs one look
  // at the directory: a spelling that is not there fails the open. The open does not block, so
  // a pipe in a document's place cannot hang the pass, and takes no controlling terminal.
  int fd = -1;
  int failure = ENOENT;
  std::optional<std::string> entry = resolveWith(name, [&](const std::string& spelling) {
    fd = openBeneath(spelling, O_RDONLY | O_NONBLOCK);
    if (fd >= 0) return true;
    if (errno != ENOENT) failure = errno;
    return false;
  });
  if (!entry) return failure == ENOENT ? FileFailure::notFound : failureFor(failure, Access::opening);
  // Only a regular file is read: what the entry, or the link inside the directory that it is,
  // leads to is looked at on the open file. A directory, a device or a pipe is not found; a
  // device node (which only root can make) is thereby opened and closed again unread.
  struct stat info {};
  if (!isRegularFile(fd, info)) {
    ::close(fd);
    return FileFailure::notFound;
  }
  file = std::make_unique<LinuxReadFile>(fd, info);
  return FileFailure::none;
}

FileFailure LinuxFiles::createForWriting(const ShortFileName& name,
                                         std::unique_ptr<HostFile>& file) {
  std::string exact = hostName(name);
  if (name.device != ShortFileName::Device::none || !isPlainHostName(exact)) {
    return FileFailure::cannotCreate;
  }
  if (directoryFd_ < 0) return FileFailure::notReady;
  // The file of that name, in whatever case the directory spells it, is replaced in place.
  struct stat old {};
  std::string entry = resolve(name, old).value_or(exact);
  // The old entry goes first, whatever it is: a symbolic link planted under the report's name
  // is removed, not followed, and the new file is made only if no entry has come back.
  if (::unlinkat(directoryFd_, entry.c_str(), 0) != 0 && errno != ENOENT) {
    return failureFor(errno, Access::creating);
  }
  int fd = ::openat(directoryFd_, entry.c_str(),
                    O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd < 0) return failureFor(errno, Access::creating);
  if (names_ && (namesComplete_ || mixesLetterCase(entry))) names_->add(entry);
  if (spelledInSmallLetters(entry)) smallLetterNames_ = true;
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    int error = errno;
    ::close(fd);
    return failureFor(error, Access::creating);
  }
  file = std::make_unique<LinuxWriteFile>(fd, info);
  return FileFailure::none;
}

bool LinuxFiles::sameFile(const ShortFileName& a, const ShortFileName& b) {
  if (directoryFd_ < 0) return false;
  struct stat ignored {};
  std::string first = resolve(a, ignored).value_or(hostName(a));
  std::string second = resolve(b, ignored).value_or(hostName(b));
  if (first == second) return true;
  // Two names of one file: a hard link, or a link to it inside the directory.
  struct stat one {};
  struct stat two {};
  return isPlainHostName(first) && isPlainHostName(second) &&
         ::fstatat(directoryFd_, first.c_str(), &one, 0) == 0 &&
         ::fstatat(directoryFd_, second.c_str(), &two, 0) == 0 && one.st_dev == two.st_dev &&
         one.st_ino == two.st_ino;
}

}  // namespace kolp
