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
#include "base/utf8_text.h"
#include "platform/linux/documents/converted_file.h"
#include "platform/linux/files/directory_links.h"
#include "platform/linux/files/replacement_file.h"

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
//   - No room for data on a block write is the full disk; so is a file grown past its limit
//     of size (EFBIG: the file system's largest file, or the process's ulimit -f).
//   - A missing device or medium is the drive not ready.
//   - No descriptor left for the process or the system, or no memory for another open file,
//     is out of handles on an open or a create: the host's own fault, not the file's.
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
constexpr FileFailure outOfHandles = FileFailure::outOfHandles;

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
    {EMFILE,        outOfHandles,  outOfHandles,   mediaError},
    {ENFILE,        outOfHandles,  outOfHandles,   mediaError},
    {ENOMEM,        outOfHandles,  outOfHandles,   mediaError},
    {ENOSPC,        diskFull,      cannotCreate,   diskFull},
    {EDQUOT,        diskFull,      cannotCreate,   diskFull},
    {EFBIG,         diskFull,      diskFull,       diskFull},
    {EROFS,         writeProtected, writeProtected, writeProtected},
    {ENXIO,         notReady,      notReady,       notReady},
    {ENODEV,        notReady,      notReady,       notReady},
    {ENOMEDIUM,     notReady,      notReady,       notReady},
};
// clang-format on

}  // namespace

FileFailure failureFor(int error, FileAccess access) {
  for (const ErrnoMapping& row : errnoTable) {
    if (row.error != error) continue;
    if (access == FileAccess::opening) return row.opening;
    return access == FileAccess::creating ? row.creating : row.transfer;
  }
  return mediaError;
}

// The host's words for a failure, put together only when they are asked for: a pass meets
// many documents that cannot be opened, and nobody reads about them.
std::string FailureNote::text() const {
  if (action == nullptr) return {};
  return std::string(action) + " " + entry + ": " + (detail != nullptr ? detail : std::strerror(error));
}

namespace {

// Where an open file lies on the host: two open files are one when these are equal.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
};

class LinuxOpenFile : public HostFile {
 public:
  LinuxOpenFile(int fd, std::optional<FileIdentity> identity, const std::string& entry)
      : fd_(fd), entry_(entry), identity_(identity) {}
  ~LinuxOpenFile() override {
    if (fd_ >= 0) ::close(fd_);
  }
  LinuxOpenFile(const LinuxOpenFile&) = delete;
  LinuxOpenFile& operator=(const LinuxOpenFile&) = delete;

  // Looked up on the open file the first time it is asked for; a file whose status cannot
  // be read has no identity and is the same as no other.
  std::optional<FileIdentity> identity() const {
    if (!identity_) {
      struct stat info {};
      if (::fstat(fd_, &info) == 0) identity_ = identityOf(info);
    }
    return identity_;
  }

  bool sameFileAs(const HostFile& other) const override {
    const auto* open = dynamic_cast<const LinuxOpenFile*>(&other);
    if (open == nullptr) return false;
    std::optional<FileIdentity> mine = identity();
    return mine && open->isFile(*mine);
  }

  // Whether this open file is the file that lies there on the host.
  virtual bool isFile(const FileIdentity& there) const {
    std::optional<FileIdentity> mine = identity();
    return mine && *mine == there;
  }

  std::string failureReason() const override { return failure_.text(); }
  void noteFailure(const char* action, int error, const char* detail = nullptr) {
    failure_ = {action, entry_, error, detail};
  }
  // A failure of another entry's that this file's work met.
  void noteFailureOf(const char* action, const char* entry, int error) { failure_ = {action, entry, error}; }

 protected:
  static FileIdentity identityOf(const struct stat& info) { return {info.st_dev, info.st_ino}; }
  void setIdentity(FileIdentity identity) { identity_ = identity; }
  // Lets the descriptor go once the file's identity is known and nothing more is read.
  void closeDescriptor() {
    identity();
    if (fd_ >= 0) ::close(std::exchange(fd_, -1));
  }
  int fd_;

 private:
  std::string entry_;  // the name the file was opened under, for the host's words on a failure
  FailureNote failure_;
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
                 PendingListing* listing)
      : LinuxOpenFile(fd, identityOf(info), entry), replacement_(std::move(replacement)), listing_(listing) {
    if (replacement_.replaced()) replaced_ = identityOf(*replacement_.replaced());
  }

  bool isFile(const FileIdentity& there) const override {
    return LinuxOpenFile::isFile(there) || replaced_ == there;
  }

  // The room of the last block is taken first, so that a disk found full at the end leaves
  // the earlier file under the name, not a report without its end. (A file system that
  // cannot reserve room is written as it comes.) The blocks reach the disk before the name
  // does, so that the name never stands for a file whose blocks a crash could still take away.
  // A new listing paired with the file takes its name right before the file's own rename,
  // after everything that can fail for want of room: when it cannot, neither name changes.
  FileFailure keepUnderName() override {
    if (const int error = reserveLastBlock(); error != 0) {
      noteFailure("cannot write", error);
      return failureFor(error, FileAccess::transfer);
    }
    if (::fsync(fd_) != 0) {
      const int error = errno;
      noteFailure("cannot write", error);
      return failureFor(error, FileAccess::transfer);
    }
    int listingError = 0;
    const auto listingFirst = [this, &listingError] { return listingError = listing_->takeName(); };
    if (const int error = listing_ != nullptr ? replacement_.takeName(listingFirst) : replacement_.takeName();
        error != 0) {
      if (listingError != 0) {
        noteFailureOf("cannot replace", PendingListing::listingEntry, error);
      } else {
        noteFailure("cannot replace", error);
      }
      return failureFor(error, FileAccess::creating);
    }
    return FileFailure::none;
  }

  FileFailure readBlocks(std::span<std::uint8_t>, int&) override { return FileFailure::mediaError; }

  // Room on the disk for one more block after those written, the file's length unchanged.
  int reserveLastBlock() const {
    int result;
    do {
      result = ::fallocate(fd_, FALLOC_FL_KEEP_SIZE, written_, blockSize);
    } while (result != 0 && errno == EINTR);
    if (result == 0 || errno == EOPNOTSUPP || errno == ENOSYS) return 0;
    return errno;
  }

  // One write per block. A block that reaches the disk only in part is cut off again, so a
  // full disk leaves exactly the blocks written before the failing one.
  FileFailure writeBlock(const Block& block) override {
    std::size_t done = 0;
    while (done < block.size()) {
      ssize_t put = ::write(fd_, block.data() + done, block.size() - done);
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) {
        int error = put < 0 ? errno : ENOSPC;
        noteFailure("cannot write", error);
        if (::ftruncate(fd_, written_) != 0) {
          // The partial block stays; the failure below is what the program reports.
        }
        return failureFor(error, FileAccess::transfer);
      }
      done += static_cast<std::size_t>(put);
    }
    written_ += static_cast<off_t>(block.size());
    return FileFailure::none;
  }

 private:
  off_t written_ = 0;
  ReplacementFile replacement_;
  PendingListing* listing_;
  std::optional<FileIdentity> replaced_;
};

class LinuxReadFile : public LinuxOpenFile {
 public:
  // `identity`: the open file's, when the open looked its status up and found a regular file.
  LinuxReadFile(int fd, std::optional<FileIdentity> identity, const std::string& entry)
      : LinuxOpenFile(fd, identity, entry), regular_(identity.has_value()) {}

  // Reads the first chunk of the file, as the open must: a directory or a pipe shows here,
  // since neither can be read from a given position. `length`, when the open looked up the
  // file's status: a chunk that brings exactly that many bytes holds all of the file, which
  // is then read no further, like one that ends short.
  int readFirstChunk(std::optional<off_t> length) {
    ssize_t got;
    do {
      got = ::pread(fd_, chunk_.data(), chunk_.size(), 0);
    } while (got < 0 && errno == EINTR);
    if (got < 0) return errno;
    noteRead(static_cast<std::size_t>(got), chunk_.size());
    if (length && got == *length) endSeen_ = true;
    // Past this chunk a file gives more only if it is a regular one, whose reads end short
    // only at its end: the first blocks the pass reads are these bytes, whatever it is.
    utf8Start_ = isUtf8Text(std::string_view(reinterpret_cast<const char*>(chunk_.data()), held_));
    return 0;
  }
  // Told on the thread that opened the file, so a document read ahead comes told.
  std::optional<bool> startIsUtf8Text() const override { return utf8Start_; }
  // Right after the first read: the chunk as read, which tells whether the file holds a
  // document to read as its text, and the open file, which such a document is read from.
  std::span<const std::uint8_t> chunkRead() const { return std::span(chunk_).first(held_); }
  // A regular file's first read ends short only at its end, and its chunk is served from
  // memory until the first blocks are read.
  std::optional<std::span<const std::uint8_t>> firstChunk() const override {
    if (!regular_ || heldFailure_ != FileFailure::none || consumed_ != 0 || next_ != 0) return std::nullopt;
    return chunkRead();
  }
  int descriptor() const { return fd_; }
  // A regular file that lies whole in its first chunk needs its descriptor no more.
  void letDescriptorGoIfWhole() {
    if (endSeen_ && regular_) closeDescriptor();
  }
  // A failure of the first read that is not about what the entry is: shown at the first block.
  void holdFailure(FileFailure failure) { heldFailure_ = failure; }
  // Right after the first read: whether the first chunk holds all of the file, which is then
  // read no further.
  bool readWhole() const { return endSeen_; }

  // What is left of the chunk, as far as the room takes it (the chunk holds whole blocks up
  // to the end of the file), the next chunk read first when this one is used up and the end
  // is not yet seen.
  FileFailure readBlocks(std::span<std::uint8_t> room, int& bytesRead) override {
    if (heldFailure_ != FileFailure::none) return std::exchange(heldFailure_, FileFailure::none);
    if (next_ == held_) {
      FileFailure failure = refill();
      if (failure != FileFailure::none) return failure;
    }
    std::size_t count = std::min(room.size(), held_ - next_);
    std::memcpy(room.data(), chunk_.data() + next_, count);
    next_ += count;
    bytesRead = static_cast<int>(count);
    return FileFailure::none;
  }

  FileFailure writeBlock(const Block&) override { return FileFailure::mediaError; }

 private:
  // A read that returns less than was asked for has met the end of the file (for a regular
  // file only the end makes a read short), so no read is made only to be told that nothing
  // follows: most documents are smaller than one chunk.
  void noteRead(std::size_t got, std::size_t asked) {
    held_ = got;
    next_ = 0;
    if (got < asked) endSeen_ = true;
  }

  FileFailure refill() {
    consumed_ += static_cast<off_t>(held_);
    held_ = 0;
    next_ = 0;
    if (endSeen_) return FileFailure::none;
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
      got = ::pread(fd_, chunk_.data(), chunk_.size(), consumed_);
    } while (got < 0 && errno == EINTR);
    if (got < 0) {
      int error = errno;
      noteFailure("cannot read", error);
      return failureFor(error, FileAccess::transfer);
    }
    noteRead(static_cast<std::size_t>(got), chunk_.size());
    return FileFailure::none;
  }

  // A chunk that would begin in a hole of a sparse file (a disk image, a database) begins at
  // the data after it instead, and one block of zero bytes, the last block of the hole,
  // stands for the whole hole: zero bytes are dropped inside a line, so a run of them reads
  // like any other, and the hole costs no read however large it is. A hole that runs to the
  // end of the file ends the data with that block. False when the chunk begins in data, or
  // the host cannot tell: then it is read as it stands.
  bool skippedHole() {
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
    std::memset(chunk_.data(), 0, blockSize);
    held_ = blockSize;
    next_ = 0;
    return true;
  }

  bool regular_;  // known to be a regular file since the open
  bool statusSeen_ = false;  // past the first chunk: the file is a regular one
  bool mayHaveHoles_ = false;
  FileFailure heldFailure_ = FileFailure::none;
  off_t consumed_ = 0;  // bytes of the file before the chunk
  // Only the bytes read into it are ever looked at, so it is not cleared at each open.
  FileChunk chunk_;
  std::optional<bool> utf8Start_;  // told from the first chunk, once it is read
  std::size_t held_ = 0;
  std::size_t next_ = 0;
  bool endSeen_ = false;
};

// A file whose first chunk shows a word processor's document, a PDF, a web page or a UTF-16 text
// reads as its text, when its library can read it (document_readers.h), which reads all of it it
// needs: `whole` is set then. Any other file reads as its bytes. Nothing when the host had
// nothing left to start a reader of the document with: `shortage` is that errno.
std::unique_ptr<HostFile> readable(std::unique_ptr<LinuxReadFile> file, DocumentReaders& documents, bool& whole,
                                   int& shortage) {
  if (std::optional<ConvertedText> text = documents.textOf(file->descriptor(), file->chunkRead(), shortage)) {
    whole = true;
    return std::make_unique<ConvertedFile>(std::move(file), std::move(*text));
  }
  if (shortage != 0) return nullptr;
  file->letDescriptorGoIfWhole();
  return file;
}

bool isShortOfHandles(int error) { return failureFor(error, FileAccess::opening) == FileFailure::outOfHandles; }

}  // namespace

LinuxFiles::LinuxFiles(const std::string& directory, int endDescriptor)
    : directory_(directory),
      directoryFd_(::open(directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)),
      directoryError_(directoryFd_ < 0 ? errno : 0),
      documents_(readerPlaces(), endDescriptor) {}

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
  std::unique_ptr<LinuxReadFile> opened = withFirstChunk(std::move(found), identity, std::nullopt, error);
  if (error == EISDIR || error == ESPIPE) {
    lastFailure_ = {"cannot open", entry, error, "not a regular file"};
    return FileFailure::notFound;
  }
  if (error != 0) {
    opened->noteFailure("cannot read", error);
    opened->holdFailure(failureFor(error, FileAccess::transfer));
    file = std::move(opened);
    return FileFailure::none;
  }
  bool whole = false;
  int shortage = 0;
  file = readable(std::move(opened), documents_, whole, shortage);
  if (shortage != 0) {
    lastFailure_ = {"cannot start a reader process for", entry, shortage};
    return FileFailure::outOfHandles;
  }
  return FileFailure::none;
}

FileFailure LinuxFiles::findAndOpen(const ShortFileName& name, StartedOpen& found, bool& throughLink,
                                    FailureNote& note) {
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
// unread: a device or a terminal is read by the pass alone, as without the read-ahead. A
// failure is left to the pass, unnoted.
std::optional<StartedOpen> LinuxFiles::startOpen(const ShortFileName& name) {
  if (name.device != ShortFileName::Device::none || directoryFd_ < 0) return std::nullopt;
  // A file's times move in the ticks of this clock: a file changed in the tick that is under
  // way when its status is taken may change again within it and keep its times, so its
  // version tells nothing of a later change.
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
  StartedOpen found;
  bool throughLink = false;
  FailureNote note;
  if (const FileFailure failure = findAndOpen(name, found, throughLink, note); failure != FileFailure::none) {
    if (failure != FileFailure::notFound) return std::nullopt;
    return StartedOpen{name.hostEntry.empty() ? hostName(name) : name.hostEntry, {}, {}, false, failure, note.text()};
  }
  struct stat info {};
  if (::fstat(found.file.get(), &info) != 0) return std::nullopt;
  if (!throughLink && (S_ISDIR(info.st_mode) || S_ISFIFO(info.st_mode))) {
    // What the pass's own read of the first chunk finds (EISDIR, ESPIPE).
    note = {"cannot open", found.entry, 0, "not a regular file"};
    return StartedOpen{found.entry, {}, {}, false, FileFailure::notFound, note.text()};
  }
  if (!S_ISREG(info.st_mode)) return std::nullopt;
  const timespec& changed = info.st_ctim;
  if (changed.tv_sec > now.tv_sec || (changed.tv_sec == now.tv_sec && changed.tv_nsec >= now.tv_nsec)) {
    return std::nullopt;  // changed in the tick under way
  }
  found.version = kolp::versionOf(info);
  found.onlyName = !throughLink && info.st_nlink == 1;
  // Storage starts on the first chunk now, while the worker opens the next documents of its
  // batch: on a cold cache many documents are then on their way at once.
  ::posix_fadvise(found.file.get(), 0, fileChunkBytes, POSIX_FADV_WILLNEED);
  return found;
}

std::optional<ReadyDocument> LinuxFiles::finishOpen(StartedOpen started) {
  ReadyDocument made{nullptr, started.entry, started.version, started.onlyName};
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
  int shortage = 0;
  made.file = readable(std::move(file), documents_, made.whole, shortage);
  if (shortage != 0) return std::nullopt;  // the pass meets it again, and reports it
  return made;
}

void LinuxFiles::giveUp() { documents_.giveUp(); }

std::unique_ptr<DirectoryChanges> LinuxFiles::watchChanges() { return DirectoryChanges::watch(directoryFd_); }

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
