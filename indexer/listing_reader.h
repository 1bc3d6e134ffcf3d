#pragma once
// The index pass: reads the directory listing DIRLIST line by line, counts its lines on the
// screen, and hands every listed file name to admission and the description search, which
// write CATALOG.

#include <optional>

#include "base/program_state.h"
#include "indexer/file_admission.h"
#include "runtime/runtime.h"

namespace kolp {

// The file number DIRLIST is read under during the index pass.
constexpr FileNumber listingFile = 3;

// The file name that the name field of a listing line (its first 12 characters) names: the
// first 8 characters of the field, ".", and its last 3. Blanks stay where they stand.
Text candidateNameOf(const Text& nameField);

// The file the pass probe-opens for a listing line, by the tests it makes in its steps: none
// for a summary line (two blanks first) or a line that names no file (empty, or a blank or a
// dot first); else the candidate name, with the long name the line gives in kolpent's column
// as its host entry. What admission then makes of the name is its own business.
std::optional<ListedFile> probedNameOf(const Text& listingLine);

// Runs the whole index pass. Leaves files 3 and 2 open, and file 1 when the last probe opened
// it; CATALOG, complete, takes its name when it is closed. Raises 53 (no DIRLIST, at 2180), what creating CATALOG raises (2190), disk faults while
// reading the listing (2200, 2210) or a document (7100), and 61 when CATALOG fills the disk.
void runIndexPass(ProgramState& state, Runtime& rt);

}  // namespace kolp
