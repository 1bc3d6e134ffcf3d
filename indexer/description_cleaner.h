#pragma once
// Turns a found text into the description of one catalog entry, at most 65 characters of
// printable PC codes, and writes that entry.

#include "base/program_state.h"
#include "runtime/runtime.h"

namespace kolp {

// The widest description: with a 12-character name and the colon an entry fills 78 columns.
constexpr int descriptionWidth = 65;

// The description that a found text makes: the text of a UTF-8 document first spelled in
// ASCII; then cut to 65 characters, control codes made blanks, high-bit codes made plain,
// leading blanks dropped.
Text cleanText(const Text& text, TextEncoding encoding = TextEncoding::pc);

// Comment form: the text after the two dots, read as the document is. Writes exactly one
// catalog entry.
void cleanDescription(ProgramState& state, Runtime& rt, const Text& candidateName,
                      const Text& text, TextEncoding encoding = TextEncoding::pc);

// The text after the 8-character keyword that begins at `keywordPosition` (1 or more) of a
// line: what the keyword form cleans. Raises 5 when the keyword would reach past the end.
Text textAfterKeyword(const Text& line, int keywordPosition);

// Keyword form: the whole document line and the position where its 8-character keyword
// begins (1 or more); the description is what follows the keyword. Writes exactly one entry.
void cleanDescription(ProgramState& state, Runtime& rt, const Text& candidateName,
                      const Text& line, int keywordPosition,
                      TextEncoding encoding = TextEncoding::pc);

}  // namespace kolp
