#include "indexer/description_cleaner.h"

#include <algorithm>
#include <string_view>

#include "report/catalog_writer.h"
#include "runtime/run_error.h"

namespace kolp {

namespace {

constexpr int keywordLength = 8;
constexpr int deleteCode = 127;
constexpr int illegalFunctionCall = 5;

// The description that the bytes of a found text make, in one pass over at most 65 of them:
// - The text is cut to its first 65 characters.
// - Each character's code c is then treated once: a code below 32 becomes a blank; a code
//   above 127 loses its high bit, as word processors leave it on the last letter of a word or
//   on a soft blank: 193 is the plain A, 160 a blank, and 128 to 159 give control codes,
//   which stay. A code made here is not looked at again. The delete code 127 has no high bit
//   to clear; it is taken as the control character it is and becomes a blank as well.
// - Blanks in front are dropped, the ones made from control codes and soft blanks included.
//   The search looks at no more than the 65 positions a cut text can have, so a text that is
//   65 blanks is blank through the whole width and becomes the empty description, like every
//   shorter all-blank text.
Text cleanBytes(std::string_view text) {
  std::size_t width = std::min<std::size_t>(text.size(), descriptionWidth);
  char cleaned[descriptionWidth];
  std::size_t length = 0;
  for (std::size_t j = 0; j < width; ++j) {
    int c = static_cast<unsigned char>(text[j]);
    if (c < 32 || c == deleteCode) {
      c = ' ';
    } else if (c > deleteCode) {
      c -= 128;
    }
    // Leading blanks are simply never stored.
    if (c == ' ' && length == 0) continue;
    cleaned[length++] = static_cast<char>(c);
  }
  return Text(std::string_view(cleaned, length));
}

}  // namespace

Text cleanText(const Text& text) { return cleanBytes(text.bytes()); }

void cleanDescription(ProgramState& state, Runtime& rt, const Text& candidateName,
                      const Text& text) {
  rt.atStep(7200);  // cut the text and make its characters printable
  Text description = cleanText(text);
  writeCatalogEntry(state, rt, candidateName, description);
}

void cleanDescription(ProgramState& state, Runtime& rt, const Text& candidateName,
                      const Text& line, int keywordPosition) {
  rt.atStep(7190);  // drop the line up to and including its keyword
  int keywordEnd = keywordPosition + keywordLength - 1;
  // What follows the keyword is looked at where it stands in the line, without a copy; a
  // keyword that would reach past the end of the line is refused as rightOf refuses it.
  int count = line.length() - keywordEnd;
  if (count < 0) raiseError(illegalFunctionCall);
  std::string_view text = std::string_view(line.bytes()).substr(line.length() - count);
  rt.atStep(7200);  // cut the text and make its characters printable
  Text description = cleanBytes(text);
  writeCatalogEntry(state, rt, candidateName, description);
}

}  // namespace kolp
