#pragma once
// The host's failures in the program's terms: the one table from errno to a failure kind, by
// what the program was doing, and the host's own words for one failure.

#include <string>

#include "platform/host_files.h"

namespace kolp {

// The host's words for one failure: what was being done, to which entry, and errno's text
// (or a text of the program's own where no errno tells it). Nothing until a failure is recorded.
struct FailureReason {
  const char* action = nullptr;  // "cannot open", "cannot create", "cannot read", ...
  std::string entry;
  int error = 0;
  const char* detail = nullptr;  // said instead of errno's text when set
  std::string text() const;
};

// What the program was doing when the host failed: opening a file for reading, creating one,
// or moving a block.
enum class FileAccess { opening, creating, transfer };
// The failure kind of an errno, by what the program was doing: the one table of the host's
// failures (a full disk or a file past its limit of size is diskFull, a read-only file system
// writeProtected, ...).
FileFailure failureFor(int error, FileAccess access);

}  // namespace kolp
