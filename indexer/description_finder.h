#pragma once
// The description search in an admitted document: a comment line (two dots at the start)
// among the first five lines, or a "SUBJECT:" or "Subject:" line among the first twenty.

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "base/program_state.h"
#include "platform/host_files.h"
#include "runtime/runtime.h"

namespace kolp {

// Reads at most 20 lines of file 1 and writes one catalog entry under the name for every
// description found. A comment line ends the search; keyword lines do not. Leaves file 1
// open after the last line read. Raises disk faults while reading (7100) and what writing
// the catalog raises. A document with a note of its search (below) is not read: the note
// stands for its lines, step by step.
void findDescriptions(ProgramState& state, Runtime& rt, const Text& candidateName);

// Where the keyword of a line begins (from 1): the first "SUBJECT:" when the line holds one,
// even when a "Subject:" stands further left; else the first "Subject:"; else 0.
int keywordPosition(std::string_view line);

// What one line read by the search is to it.
struct LineFinding {
  enum class Kind { none, comment, keyword };
  Kind kind = Kind::none;
  int keywordPosition = 0;  // for a keyword line
  Text line;                // for a comment or keyword line
};

// The search of a document made ahead of the pass, on the thread that read its first chunk:
// how many lines the search read, and the comment and keyword lines among them, each with its
// number. Made only when the search reads nothing past the first chunk's blocks, so that the
// pass, which would read exactly those lines of exactly those bytes, learns all of it here.
struct DescriptionNote : FileNote {
  int linesRead = 0;
  std::vector<std::pair<int, LineFinding>> findings;
};

// The note of a document's search from its first chunk (HostFile::firstChunk) and its UTF-8
// decision, read by the program's own text-file rules; nothing when the search would read
// more than the chunk's blocks, or meets a fault. Safe on any thread.
std::unique_ptr<FileNote> descriptionNoteOf(std::span<const std::uint8_t> firstChunk, bool utf8);

}  // namespace kolp
