#pragma once
// The index pass: reads the directory listing DIRLIST line by line, counts its lines on the
// screen, and hands every listed file name to admission and the description search, which
// write CATALOG.

#include <optional>
#include <string_view>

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

// Whether a listing line is laid out as the directory command writes an entry: the name in
// columns 1 to 8 and the extension in columns 10 to 12, each left-aligned and filled out with
// blanks, a blank in column 9 and after the extension; what follows (the size or <DIR>, the
// date, the time, kolpent's long name) is not looked at. The entries "." and ".." are such
// lines too.
bool isEntryLine(std::string_view listingLine);
// Whether the directory command writes such a line besides its entries: an empty line, a
// header (a blank first), a summary (two blanks first), or its "File not found" for a
// directory with nothing to show.
bool isListingFrameLine(std::string_view listingLine);

// Runs the whole index pass. Leaves files 3 and 2 open, and file 1 when the last probe opened
// it; CATALOG, complete, takes its name when it is closed. Raises 53 (no DIRLIST, at 2180), what creating CATALOG raises (2190), disk faults while
// reading the listing (2200, 2210) or a document (7100), and 61 when CATALOG fills the disk.
// At the end of the listing it notes in noListingLineUnderstood whether none of its lines
// was understood: some line was neither an entry line nor a frame line, none was an entry,
// and the catalog has no entry.
void runIndexPass(ProgramState& state, Runtime& rt);

}  // namespace kolp
