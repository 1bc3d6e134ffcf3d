#include "indexer/description_finder.h"

#include <string_view>

#include "indexer/description_cleaner.h"
#include "indexer/file_admission.h"

namespace kolp {

namespace {

constexpr int linesSearched = 20;
constexpr int commentLines = 5;

}  // namespace

int keywordPosition(std::string_view line) {
  std::size_t at = line.find("SUBJECT:");
  if (at == std::string_view::npos) at = line.find("Subject:");
  return at == std::string_view::npos ? 0 : static_cast<int>(at) + 1;
}

void findDescriptions(ProgramState& state, Runtime& rt, const Text& candidateName) {
  // A description of a UTF-8 text is spelled in ASCII before it is cleaned. File 1 is open
  // for input here, so the question raises nothing.
  const TextEncoding encoding = rt.files.encoding(documentFile);
  for (int n = 1; n <= linesSearched; ++n) {
    rt.atStep(7100);  // end test and read of a document line
    if (rt.files.atEnd(documentFile)) return;
    Text line = rt.files.readLine(documentFile);
    rt.atStep(7110);  // a comment line near the top describes the document and ends the search
    if (n <= commentLines && leftOf(line, 2) == Text("..")) {
      cleanDescription(state, rt, candidateName, rightOf(line, line.length() - 2), encoding);
      return;
    }
    rt.atStep(7120);  // keyword lines; the capital keyword is looked for first
    int p = keywordPosition(line.bytes());
    if (p > 0) cleanDescription(state, rt, candidateName, line, p, encoding);
  }
}

}  // namespace kolp
