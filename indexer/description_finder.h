#pragma once
// The description search in an admitted document: a comment line (two dots at the start)
// among the first five lines, or a "SUBJECT:" or "Subject:" line among the first twenty. The
// search reads the lines of file 1, or replays the search of the document's first chunk made
// ahead of the pass (searchFirstChunk), which read the very bytes the open read.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/program_state.h"
#include "runtime/runtime.h"

namespace kolp {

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

// The search of a document's first chunk as the pass would make it: how the text is told, how
// many lines the search read, and the comment and keyword lines among them with their numbers,
// their texts one after the other in `lines`.
struct ChunkSearch {
  struct Found {
    int line = 0;
    LineFinding::Kind kind = LineFinding::Kind::none;
    int keywordPosition = 0;
    std::size_t start = 0;  // of its text in `lines`
    std::size_t length = 0;
  };
  TextEncoding encoding = TextEncoding::pc;
  int linesRead = 0;
  std::vector<Found> found;
  std::string lines;
};

// The search of a document from its first chunk (its first fileChunkBytes, or all of a
// shorter one; `whole` when the chunk holds all of the document), read by the program's own
// text-file rules. False when the search would read past the chunk: the pass reads such a
// document itself. `search` keeps its room from one document to the next. Safe on any thread.
bool searchFirstChunk(std::span<const std::uint8_t> chunk, bool whole, ChunkSearch& search);
// The same as a value; nothing when the search would read past the chunk.
std::optional<ChunkSearch> searchFirstChunk(std::span<const std::uint8_t> chunk, bool whole);

// Reads at most 20 lines of file 1 and writes one catalog entry under the name for every
// description found. A comment line ends the search; keyword lines do not. Leaves file 1
// open after the last line read. Raises disk faults while reading (7100) and what writing
// the catalog raises. With `searched`, the search made ahead of the pass over the very bytes
// file 1 holds, nothing is read: the search's lines stand for the document's, step by step.
void findDescriptions(ProgramState& state, Runtime& rt, const Text& candidateName,
                      const ChunkSearch* searched = nullptr);

}  // namespace kolp
