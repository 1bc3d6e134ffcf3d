#pragma once
// The report file CATALOG: pages of a four-line header and up to 56 entry lines, a form-feed
// line before every page after the first, written as file 2. The writer also keeps the count
// of indexed files on the screen.

#include "base/program_state.h"
#include "runtime/runtime.h"

namespace kolp {

// The file number CATALOG is written under during the index pass.
constexpr FileNumber catalogFile = 2;

// Creates the new CATALOG as file 2 and writes the header of page 1. Until it is closed
// complete, an earlier CATALOG stays as it was. Raises what the create raises (67, 70, ...)
// and 61 when the header fills the disk.
void startCatalog(ProgramState& state, Runtime& rt);

// The index pass has written its last entry: whatever ends the run from now on, the new
// CATALOG is closed complete and takes the name in place of an earlier one. A run that ends
// before this removes the new catalog and leaves the earlier one as it was.
void finishCatalog(Runtime& rt);

// Counts a new page and writes its four header lines: " ", " ", the header line with the
// page number, " ". Leaves pageLineCount at 4. Raises 61 on a full disk.
void writePageHeader(ProgramState& state, Runtime& rt);

// The form-feed line, then the next page header. Raises 61 on a full disk.
void startNewPage(ProgramState& state, Runtime& rt);

// Writes the entry line "name:description", breaks the page straight after its 56th entry,
// and shows the count of indexed files on row 7. Raises 61 on a full disk.
void writeCatalogEntry(ProgramState& state, Runtime& rt, const Text& candidateName,
                       const Text& description);
}  // namespace kolp
