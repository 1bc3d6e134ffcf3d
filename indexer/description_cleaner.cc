#include "indexer/description_cleaner.h"

#include "report/catalog_writer.h"

namespace kolp {

namespace {

constexpr int keywordLength = 8;
constexpr int deleteCode = 127;

Text cutToWidth(const Text& text) {
  if (text.length() > descriptionWidth) return leftOf(text, descriptionWidth);
  return text;
}

// Control codes become blanks. A set high bit, as word processors leave it on the last
// letter of a word or on a soft blank, is cleared: 193 is the plain A, 160 a blank, and
// 128 to 159 give control codes, which stay. The delete code 127 has no high bit to clear;
// it is taken as the control character it is and becomes a blank as well.
void makePrintable(Text& text) {
  for (int j = 1; j <= text.length(); ++j) {
    int c = charCode(midOf(text, j, 1));
    if (c < 32 || c == deleteCode) replaceAt(text, j, 1, " ");
    if (c > deleteCode) replaceAt(text, j, 1, charOf(c - 128));
  }
}

// Blanks in front are dropped; the search looks at no more than the 65 positions a cut
// text can have. A text that is 65 blanks is blank through the whole width and becomes the
// empty description, like every shorter all-blank text.
Text dropLeadingBlanks(const Text& text) {
  int k = 1;
  while (k <= descriptionWidth && midOf(text, k, 1) == Text(" ")) ++k;
  if (k > descriptionWidth) return Text();
  return rightOf(text, text.length() - k + 1);
}

}  // namespace

Text cleanText(const Text& text) {
  Text cut = cutToWidth(text);
  makePrintable(cut);
  return dropLeadingBlanks(cut);
}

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
  Text text = rightOf(line, line.length() - keywordEnd);
  cleanDescription(state, rt, candidateName, text);
}

}  // namespace kolp
