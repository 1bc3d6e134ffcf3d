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

namespace {

// The search of the document's lines; true when they gave a description.
bool searchLines(ProgramState& state, Runtime& rt, const Text& candidateName) {
  // A description of a UTF-8 text is spelled in ASCII before it is cleaned. File 1 is open
  // for input here, so the question raises nothing.
  const TextEncoding encoding = rt.files.encoding(documentFile);
  bool found = false;
  Text line;  // read into again for each line
  for (int n = 1; n <= linesSearched; ++n) {
    rt.atStep(7100);  // end test and read of a document line
    if (rt.files.atEnd(documentFile)) return found;
    rt.files.readLine(documentFile, line);
    rt.atStep(7110);  // a comment line near the top describes the document and ends the search
    if (n <= commentLines && leftOf(line, 2) == Text("..")) {
      cleanDescription(state, rt, candidateName, rightOf(line, line.length() - 2), encoding);
      return true;
    }
    rt.atStep(7120);  // keyword lines; the capital keyword is looked for first
    int p = keywordPosition(line.bytes());
    if (p > 0) {
      cleanDescription(state, rt, candidateName, line, p, encoding);
      found = true;
    }
  }
  return found;
}

}  // namespace

// A document whose lines give no description is described by what it says of itself: its
// subject, or when that gives nothing, its title. Only word processors' documents and PDFs
// say anything; a text file has no properties.
void findDescriptions(ProgramState& state, Runtime& rt, const Text& candidateName) {
  if (searchLines(state, rt, candidateName)) return;
  rt.atStep(7130);  // the document's own subject or title
  const DocumentProperties properties = rt.files.properties(documentFile);
  for (const std::string& property : {properties.subject, properties.title}) {
    const Text text{std::string_view(property)};
    if (!cleanText(text, TextEncoding::utf8).empty()) {
      cleanDescription(state, rt, candidateName, text, TextEncoding::utf8);
      return;
    }
  }
}

}  // namespace kolp
