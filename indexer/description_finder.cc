#include "indexer/description_finder.h"

#include <string_view>

#include "indexer/description_cleaner.h"
#include "indexer/file_admission.h"

namespace kolp {

namespace {

constexpr int linesSearched = 20;
constexpr int commentLines = 5;

const Text capitalKeyword("SUBJECT:");
const Text titleKeyword("Subject:");

}  // namespace

void findDescriptions(ProgramState& state, Runtime& rt, const Text& candidateName) {
  // One text takes every line in turn, so the lines of a document share its room.
  Text line;
  for (int n = 1; n <= linesSearched; ++n) {
    rt.atStep(7100);  // end test and read of a document line
    if (rt.files.atEnd(documentFile)) return;
    rt.files.readLine(documentFile, line);
    rt.atStep(7110);  // a comment line near the top describes the document and ends the search
    if (n <= commentLines && std::string_view(line.bytes()).substr(0, 2) == "..") {
      cleanDescription(state, rt, candidateName, rightOf(line, line.length() - 2));
      return;
    }
    rt.atStep(7120);  // keyword lines; the capital keyword is looked for first
    int p = findText(line, capitalKeyword);
    if (p == 0) p = findText(line, titleKeyword);
    if (p > 0) cleanDescription(state, rt, candidateName, line, p);
  }
}

}  // namespace kolp
