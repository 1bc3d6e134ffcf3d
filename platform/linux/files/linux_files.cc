#include "platform/linux/files/linux_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>
#include <utility>

#include "base/file_chunk.h"
#include "platform/linux/files/directory_links.h"
#include "platform/linux/files/open_files.h"
#include "platform/linux/files/replacement_file.h"

namespace kolp {

namespace {

bool isShortOfHandles(int error) { return failureFor(error, FileAccess::opening) == FileFailure::outOfHandles; }

}  // namespace

LinuxFiles::LinuxFiles(const std::string& directory)
    : directory_(directory),
      directoryFd_(::open(directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)),
      directoryError_(directoryFd_ < 0 ? errno : 0) {}

std::string LinuxFiles::failureReason() const { return lastFailure_.text(); }

// A directory that could not be opened for want of a descriptor is there all the same.
FileFailure LinuxFiles::directoryUnavailable() {
  lastFailure_ = {"cannot open the directory", directory_, directoryError_};
  return isShortOfHandles(directoryError_) ? FileFailure::outOfHandles : FileFailure::notReady;
}

FileFailure LinuxFiles::cannotCreate(const std::string& entry, int error) {
  lastFailure_ = {"cannot create", entry, error};
  return failureFor(error, FileAccess::creating);
}

LinuxFiles::~LinuxFiles() {
  if (directoryFd_ >= 0) ::close(directoryFd_);
}

bool LinuxFiles::entryExists(const std::string& entry, struct stat& info) const {
  return ::fstatat(directoryFd_, onDisk(entry).c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
}

bool LinuxFiles::isPendingListing(const std::string& spelling) const {
  return listing_ != nullptr && !listing_->named() && spelling == PendingListing::listingEntry;
}

const std::string& LinuxFiles::onDisk(const std::string& spelling) const {
  return isPendingListing(spelling) ? listing_->nameOnDisk() : spelling;
}

// The one scan of the directory, at the first name that its spellings in one letter case do
// not find, on whichever thread meets such a name first (the others wait for it): a
// directory whose names are all spelt as listed is never scanned.
const HostNameIndex& LinuxFiles::nameIndex() {
  std::call_once(indexMade_, [this] { index_ = scanNames(); });
  return *index_;
}

HostNameIndex LinuxFiles::scanNames() {
  ++directoryScans_;
  HostNameScan scan([this](const std::string& entry) {
    struct stat ignored {};
    return entryExists(entry, ignored);
  });
  int fd = ::openat(directoryFd_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0 && isShortOfHandles(errno)) scanShortage_ = errno;
  if (DIR* dir = fd >= 0 ? ::fdopendir(fd) : nullptr) {
    while (const dirent* entry = ::readdir(dir)) scan.add(entry->d_name);
    ::closedir(dir);
  } else if (fd >= 0) {
    if (isShortOfHandles(errno)) scanShortage_ = errno;
    ::close(fd);
  }
  return scan.finish();
}

std::optional<std::string> LinuxFiles::resolve(const ShortFileName& name, struct stat& info) {
  return findHostEntry(
      name, [&](const std::string& entry) { return entryExists(entry, info); },
      [this]() -> const HostNameIndex& { return nameIndex(); });
}

namespace {

// The second half of every open: the file of the entry found, with its first chunk read.
// `error` is the read's errno, 0 when it succeeded. `identity` and `length` are the open
// file's, when its status was looked up and showed a regular file.
std::unique_ptr<LinuxReadFile> withFirstChunk(StartedOpen found, std::optional<FileIdentity> identity,
                                              std::optional<off_t> length, int& error) {
  auto file = std::make_unique<LinuxReadFile>(found.file.release(), identity, found.entry);
  error = file->readFirstChunk(length);
  return file;
}

}  // namespace

// How a document is opened, at the cost of the plain open, read and close that any reader of
// the file pays: one open of the entry itself, then the read of the first chunk, which the
// open must make anyway. Only a regular file of the directory is read as a whole:
//   - the open does not follow a symbolic link; for an entry that is one, the regular file of
//     this directory it leads to is opened instead, by its own name, and a link that leads
//     anywhere else opens nothing (the rule of directory_links.h, which kolpent lists by);
//   - the open does not block and takes no terminal, so a pipe cannot hang the pass;
//   - a directory, a pipe or a terminal cannot be read from a position, which the first read
//     finds out: such an entry is not found;
//   - the first chunk is all that is read of anything but a regular file (looked at on the
//     open file before a second chunk is read), so a device node, which only root can make,
//     gives at most one chunk and never keeps the program reading on and on.
FileFailure LinuxFiles::openForReading(const ShortFileName& name, std::unique_ptr<HostFile>& file) {
  OpenedFile opened;
  const FileFailure failure = openWithChunk(name, opened);
  file = std::move(opened.file);
  return failure;
}

FileFailure LinuxFiles::openWithChunk(const ShortFileName& name, OpenedFile& opened) {
  if (name.device != ShortFileName::Device::none) return FileFailure::notFound;
  if (directoryFd_ < 0) return directoryUnavailable();
  StartedOpen found;
  bool throughLink = false;
  if (FileFailure failure = findAndOpen(name, found, throughLink, lastFailure_); failure != FileFailure::none) {
    return failure;
  }
  std::optional<FileIdentity> identity;
  if (throughLink) {
    struct stat info {};
    if (::fstat(found.file.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
      lastFailure_ = {"cannot open", found.entry, 0, "not a regular file of this directory"};
      return FileFailure::notFound;
    }
    identity = FileIdentity{info.st_dev, info.st_ino};
  }
  const std::string entry = found.entry;
  int error = 0;
  std::unique_ptr<LinuxReadFile> file = withFirstChunk(std::move(found), identity, std::nullopt, error);
  if (error == EISDIR || error == ESPIPE) {
    lastFailure_ = {"cannot open", entry, error, "not a regular file"};
    return FileFailure::notFound;
  }
  if (error != 0) {
    file->recordFailure("cannot read", error);
    file->holdFailure(failureFor(error, FileAccess::transfer));
  } else {
    opened.firstChunk = file->chunkRead();
  }
  opened.descriptor = file->descriptor();
  opened.entry = entry;
  opened.file = std::move(file);
  return FileFailure::none;
}

FileFailure LinuxFiles::findAndOpen(const ShortFileName& name, StartedOpen& found, bool& throughLink,
                                    FailureReason& note) {
  int fd = -1;
  int failure = ENOENT;
  std::optional<std::string> linkTurnedAway;  // a link that leads to no file of this directory
  std::optional<std::string> entry = findHostEntry(
      name,
      [&](const std::string& spelling) {
        fd = ::openat(directoryFd_, onDisk(spelling).c_str(),
                      O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0 && errno == ELOOP && !isPendingListing(spelling)) {
          throughLink = true;
          std::optional<LinkedFile> linked = linkedFile(directoryFd_, spelling);
          if (!linked) {
            linkTurnedAway = spelling;
            return false;
          }
          fd = ::openat(directoryFd_, linked->entry.c_str(),
                        O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | O_NOFOLLOW);
        }
        if (fd >= 0) return true;
        if (errno != ENOENT) failure = errno;
        return false;
      },
      [this]() -> const HostNameIndex& { return nameIndex(); });
  if (!entry && linkTurnedAway && failure == ENOENT) {
    note = {"cannot open", *linkTurnedAway, 0, "a link to no regular file of this directory"};
    return FileFailure::notFound;
  }
  if (!entry && failure == ENOENT && scanShortage_ != 0) {
    // The scan that would find the name in another letter case could not be made.
    note = {"cannot read the directory", directory_, scanShortage_};
    return FileFailure::outOfHandles;
  }
  if (!entry) {
    note = {"cannot open", hostName(name), failure};
    return failure == ENOENT ? FileFailure::notFound : failureFor(failure, FileAccess::opening);
  }
  found.entry = std::move(*entry);
  found.file = OpenDescriptor(fd);
  return FileFailure::none;
}

// The report is made to replace exactly the name the program gives it: on Linux "catalog"
// and "Catalog" are files of their own, which are neither replaced nor in the way. It is
// written with no name (or a hidden one) and renamed over the entry of that name when it is
// kept, whatever that entry is: a symbolic link planted under the name is replaced, not
// followed. Until then the entry stays as it was; a failure is told under the name the user
// knows.
FileFailure LinuxFiles::createForWriting(const ShortFileName& name,
                                         std::unique_ptr<HostFile>& file) {
  std::string entry = hostName(name);
  if (name.device != ShortFileName::Device::none || !isPlainHostName(entry)) {
    lastFailure_ = {"cannot create", entry, 0, "not a name of a file in this directory"};
    return FileFailure::cannotCreate;
  }
  if (directoryFd_ < 0) return directoryUnavailable();
  ReplacementFile replacement;
  int fd = -1;
  if (int error = replacement.create(directoryFd_, entry, fd); error != 0) return cannotCreate(entry, error);
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    int error = errno;
    ::close(fd);
    return cannotCreate(entry, error);
  }
  PendingListing* pairedListing = listing_ != nullptr && entry == PendingListing::reportEntry ? listing_ : nullptr;
  file = std::make_unique<LinuxWriteFile>(fd, info, entry, std::move(replacement), pairedListing);
  return FileFailure::none;
}

// The written name is the entry spelt exactly so, as it stands (a link there would be
// replaced, not followed); the open name leads where a read of it leads.
bool LinuxFiles::sameFile(const ShortFileName& written, const ShortFileName& open) {
  if (directoryFd_ < 0) return false;
  struct stat ignored {};
  std::string replaced = hostName(written);
  std::string opened = resolve(open, ignored).value_or(hostName(open));
  if (replaced == opened) return true;
  // Two names of one file: a hard link, or a link to the written entry.
  struct stat one {};
  struct stat two {};
  return isPlainHostName(replaced) && isPlainHostName(opened) &&
         ::fstatat(directoryFd_, replaced.c_str(), &one, AT_SYMLINK_NOFOLLOW) == 0 &&
         ::fstatat(directoryFd_, onDisk(opened).c_str(), &two, 0) == 0 && one.st_dev == two.st_dev &&
         one.st_ino == two.st_ino;
}

// The open in two halves, for a worker ahead of the pass. The first half also looks at the
// status of the open file, which gives its version and leaves anything but a regular file
// unread: a device or a terminal is read by the pass alone, as without the read-ahead. A name
// that leads to no file to read carries the failure the pass's own open would meet, with the
// host's words for it; any other failure is left to the pass.
std::optional<StartedOpen> LinuxFiles::startOpen(const ShortFileName& name) {
  if (name.device != ShortFileName::Device::none || directoryFd_ < 0) return std::nullopt;
  // A file's times move in the ticks of this clock: a file changed in the tick that is under
  // way when its status is taken may change again within it and keep its times.
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
  StartedOpen found;
  bool throughLink = false;
  FailureReason note;
  if (const FileFailure failure = findAndOpen(name, found, throughLink, note); failure != FileFailure::none) {
    if (failure != FileFailure::notFound) return std::nullopt;
    return StartedOpen{name.hostEntry.empty() ? hostName(name) : name.hostEntry, {}, {}, true, failure, note.text()};
  }
  struct stat info {};
  if (::fstat(found.file.get(), &info) != 0) return std::nullopt;
  if (!throughLink && (S_ISDIR(info.st_mode) || S_ISFIFO(info.st_mode))) {
    // What the pass's own read of the first chunk finds (EISDIR, ESPIPE).
    note = {"cannot open", found.entry, 0, "not a regular file"};
    return StartedOpen{found.entry, {}, {}, true, FileFailure::notFound, note.text()};
  }
  if (!S_ISREG(info.st_mode)) return std::nullopt;
  const timespec& changed = info.st_ctim;
  found.versionShowsChanges =
      changed.tv_sec < now.tv_sec || (changed.tv_sec == now.tv_sec && changed.tv_nsec < now.tv_nsec);
  found.version = kolp::versionOf(info);
  // Storage starts on the first chunk now, while the worker opens the next documents of its
  // batch: on a cold cache many documents are then on their way at once.
  ::posix_fadvise(found.file.get(), 0, fileChunkBytes, POSIX_FADV_WILLNEED);
  return found;
}

void LinuxFiles::letDescriptorGo(ReadyDocument& ready) {
  if (!ready.file || ready.descriptor < 0) return;
  static_cast<LinuxReadFile&>(*ready.file).letDescriptorGo();
  ready.descriptor = -1;
}

std::optional<ReadyDocument> LinuxFiles::finishOpen(StartedOpen started) {
  ReadyDocument made{nullptr, started.entry, started.version, started.versionShowsChanges};
  if (started.failure != FileFailure::none) {
    made.failure = started.failure;
    made.failureReason = std::move(started.failureReason);
    return made;
  }
  const FileVersion& version = made.version;
  int error = 0;
  std::unique_ptr<LinuxReadFile> file =
      withFirstChunk(std::move(started), FileIdentity{version.device, version.inode}, version.size, error);
  if (error != 0) return std::nullopt;
  made.whole = file->readWhole();
  made.descriptor = file->descriptor();
  made.firstChunk = file->chunkRead();
  made.file = std::move(file);
  return made;
}

// Where a read of the name leads now, looked up as the open finds it, without opening it: a
// link leads to the file of this directory it names, and one that leads nowhere else is
// passed over for the next spelling.
std::optional<FileVersion> LinuxFiles::versionOf(const ShortFileName& name) {
  if (name.device != ShortFileName::Device::none || directoryFd_ < 0) return std::nullopt;
  struct stat info {};
  std::optional<std::string> entry = findHostEntry(
      name,
      [&](const std::string& spelling) {
        if (!entryExists(spelling, info)) return false;
        if (!S_ISLNK(info.st_mode)) return true;
        if (isPendingListing(spelling)) return false;
        std::optional<LinkedFile> linked = linkedFile(directoryFd_, spelling);
        if (linked) info = linked->info;
        return linked.has_value();
      },
      [this]() -> const HostNameIndex& { return nameIndex(); });
  if (!entry || !S_ISREG(info.st_mode)) return std::nullopt;
  return kolp::versionOf(info);
}

}  // namespace kolp
