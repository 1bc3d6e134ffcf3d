#pragma once
// The description search in an admitted document: a comment line (two dots at the start)
// among the first five lines, or a "SUBJECT:" or "Subject:" line among the first twenty.

#include <string_view>

#include "base/program_state.h"
#include "runtime/runtime.h"

namespace kolp {

// Reads at most 20 lines of file 1 and writes one catalog entry under the name for every
// description found. A comment line ends the search; keyword lines do not. Leaves file 1
// open after the last line read. Raises disk faults while reading (7100) and what writing
// the catalog raises.
void findDescriptions(ProgramState& state, Runtime& rt, const Text& candidateName);

// Where the keyword of a line begins (from 1): the first "SUBJECT:" when the line holds one,
// even when a "Subject:" stands further left; else the first "Subject:"; else 0.
int keywordPosition(std::string_view line);

}  // namespace kolp
