#pragma once
// Admission of a listed file: it must open for reading, and its extension must not mark a
// program, overlay, batch or data file.

#include "runtime/runtime.h"

namespace kolp {

// The file number a document is examined under.
constexpr FileNumber documentFile = 1;

// Closes file 1 and opens the named file as file 1 with the error trap armed. Returns false,
// silently, when the open raises any run-time error; the trap is disarmed again either way.
// An error raised while the trap is already handling one is not caught: it is raised on.
bool probeOpen(Runtime& rt, const Text& candidateName);

// probeOpen, then the extension test. True when the document is to be searched; it is then
// open as file 1 at its start. A file passed over by its extension stays open as file 1.
bool admitFile(Runtime& rt, const Text& candidateName);

}  // namespace kolp
