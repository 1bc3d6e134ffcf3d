#pragma once
// Admission of a listed file: it must open for reading, and its extension must not mark a
// program, overlay, batch or data file.

#include <string>

#include "runtime/runtime.h"

namespace kolp {

// The file number a document is examined under.
constexpr FileNumber documentFile = 1;

// A file as a listing line names it: the candidate name made of the line's first 12
// characters, and the host's own name of its entry when the line gives one in the long
// name's column (see dos_names/long_name_column.h), else empty. With a host entry, that
// entry is the file and no other name leads to it.
struct ListedFile {
  Text candidateName;
  std::string hostEntry;
};

// Closes file 1 and opens the named file as file 1 with the error trap armed. Returns false,
// silently, when the open raises any run-time error; the trap is disarmed again either way.
// An error raised while the trap is already handling one is not caught: it is raised on.
bool probeOpen(Runtime& rt, const ListedFile& file);

// probeOpen, then the extension test. True when the document is to be searched; it is then
// open as file 1 at its start. A file passed over by its extension stays open as file 1. A
// file whose own extension, as its host entry shows it, is longer than three characters is
// never passed over by its extension: HOLIDA~1.DAT for holiday.dates is no data file.
bool admitFile(Runtime& rt, const ListedFile& file);

}  // namespace kolp
