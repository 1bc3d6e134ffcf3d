#include "indexer/description_finder.h"

#include <cstdint>
#include <cstring>
#include <string_view>

#include "indexer/description_cleaner.h"
#include "indexer/file_admission.h"

namespace kolp {

namespace {

constexpr int linesSearched = 20;
constexpr int commentLines = 5;
constexpr std::size_t keywordLength = 8;

// The eight bytes that end at a colon of the line, read as one number to be compared with a
// keyword at once.
std::uint64_t eightBytes(const char* from) {
  std::uint64_t bytes;
  std::memcpy(&bytes, from, sizeof bytes);
  return bytes;
}

const std::uint64_t capitalKeyword = eightBytes("SUBJECT:");
const std::uint64_t titleKeyword = eightBytes("Subject:");

}  // namespace

int keywordPosition(std::string_view line) {
  // Both keywords end in the colon, which is rare in a line: each colon is looked at once,
  // with the seven characters before it. The first "SUBJECT:" ends the search; the first
  // "Subject:" is kept in case a "SUBJECT:" still follows.
  int titlePosition = 0;
  std::size_t from = keywordLength - 1;  // a colon in positions 1 to 7 ends no keyword
  while (from < line.size()) {
    const void* found = std::memchr(line.data() + from, ':', line.size() - from);
    if (found == nullptr) break;
    std::size_t colon = static_cast<std::size_t>(static_cast<const char*>(found) - line.data());
    std::uint64_t word = eightBytes(line.data() + colon - (keywordLength - 1));
    int position = static_cast<int>(colon - (keywordLength - 1)) + 1;
    if (word == capitalKeyword) return position;
    if (word == titleKeyword && titlePosition == 0) titlePosition = position;
    from = colon + 1;
  }
  return titlePosition;
}

void findDescriptions(ProgramState& state, Runtime& rt, const Text& candidateName) {
  Text line;
  findDescriptions(state, rt, candidateName, line);
}

void findDescriptions(ProgramState& state, Runtime& rt, const Text& candidateName, Text& line) {
  // The line's text takes every line in turn, and the description of a line found, so the
  // search makes no text of its own.
  for (int n = 1; n <= linesSearched; ++n) {
    rt.atStep(7100);  // end test and read of a document line
    if (rt.files.atEnd(documentFile)) return;
    rt.files.readLine(documentFile, line);
    rt.atStep(7110);  // a comment line near the top describes the document and ends the search
    if (n <= commentLines && std::string_view(line.bytes()).substr(0, 2) == "..") {
      cleanCommentLine(state, rt, candidateName, line);
      return;
    }
    rt.atStep(7120);  // keyword lines; the capital keyword is looked for first
    int p = keywordPosition(line.bytes());
    if (p > 0) cleanKeywordLine(state, rt, candidateName, line, p);
  }
}

}  // namespace kolp
