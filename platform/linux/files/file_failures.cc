#include "platform/linux/files/file_failures.h"

#include <cerrno>
#include <cstring>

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
std::string FailureReason::text() const {
  if (action == nullptr) return {};
  return std::string(action) + " " + entry + ": " + (detail != nullptr ? detail : std::strerror(error));
}

}  // namespace kolp
