#include "indexer/description_cleaner.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "base/run_error.h"
#include "base/ascii_transliteration.h"
#include "report/catalog_writer.h"

namespace kolp {

namespace {

constexpr int keywordLength = 8;
constexpr unsigned char deleteCode = 127;
constexpr int illegalFunctionCall = 5;

// A code below 32 becomes a blank; a code above 127 loses its high bit, as word processors
// leave it on the last letter of a word or on a soft blank: 193 is the plain A, 160 a blank,
// and 128 to 159 give control codes, which stay. A code made here is not looked at again. The
// delete code 127 has no high bit to clear; it is taken as the control character it is and
// becomes a blank as well.
char printable(char byte) {
  const auto c = static_cast<unsigned char>(byte);
  if (c < 32 || c == deleteCode) return ' ';
  if (c > deleteCode) return static_cast<char>(c & 0x7f);
  return byte;
}

}  // namespace

// The text of a UTF-8 document is spelled in ASCII first, so the 65 characters are counted in
// ASCII and no code above 127 is left to lose its high bit. The text is cut to its first 65
// characters, each is made printable, and the blanks in front are dropped, those made from
// control codes and soft blanks included. A text that is 65 blanks is blank through the whole
// width and becomes the empty description, like every shorter all-blank text.
Text cleanText(const Text& text, TextEncoding encoding) {
  std::string cleaned =
      encoding == TextEncoding::utf8 ? transliterateToAscii(text.bytes()) : text.bytes();
  cleaned.resize(std::min<std::size_t>(cleaned.size(), descriptionWidth));
  for (char& byte : cleaned) byte = printable(byte);
  const std::size_t first = cleaned.find_first_not_of(' ');
  if (first == std::string::npos) return Text();
  return Text(std::string_view(cleaned).substr(first));
}

void cleanDescription(ProgramState& state, Runtime& rt, const Text& candidateName,
                      const Text& text, TextEncoding encoding) {
  rt.atStep(7200);  // cut the text and make its characters printable
  Text description = cleanText(text, encoding);
  writeCatalogEntry(state, rt, candidateName, description);
}

Text textAfterKeyword(const Text& line, int keywordPosition) {
  int keywordEnd = keywordPosition + keywordLength - 1;
  // A keyword that would reach past the end of the line is refused as rightOf refuses it.
  int count = line.length() - keywordEnd;
  if (count < 0) raiseError(illegalFunctionCall);
  return rightOf(line, count);
}

void cleanDescription(ProgramState& state, Runtime& rt, const Text& candidateName,
                      const Text& line, int keywordPosition, TextEncoding encoding) {
  rt.atStep(7190);  // drop the line up to and including its keyword
  cleanDescription(state, rt, candidateName, textAfterKeyword(line, keywordPosition), encoding);
}

}  // namespace kolp
