#include "indexer/description_finder.h"

#include <cstdint>
#include <cstring>
#include <string_view>

#if defined(__SSE2__) && !defined(KOLP_PORTABLE)
#include <emmintrin.h>
#endif

#include "indexer/description_cleaner.h"
#include "indexer/file_admission.h"

namespace kolp {

namespace {

constexpr int linesSearched = 20;
constexpr int commentLines = 5;
constexpr std::size_t keywordLength = 8;

// The eight bytes from a place of the line on, read as one number to be compared with a
// keyword at once.
std::uint64_t eightBytes(const char* from) {
  std::uint64_t bytes;
  std::memcpy(&bytes, from, sizeof bytes);
  return bytes;
}

const std::uint64_t capitalKeyword = eightBytes("SUBJECT:");
const std::uint64_t titleKeyword = eightBytes("Subject:");

// Position (from 1) of the keyword that begins at this offset.
int positionAt(std::size_t start) { return static_cast<int>(start) + 1; }

// Looks at the keywords that may begin at the offsets `at` + the bits of `starts`, in the
// order of the line: gives the position of the first "SUBJECT:" among them, or 0, and keeps
// the first "Subject:" in `titlePosition` unless it holds one.
int capitalAmong(const char* line, std::size_t at, std::uint32_t starts, int& titlePosition) {
  for (; starts != 0; starts &= starts - 1) {
    const std::size_t start = at + static_cast<std::size_t>(__builtin_ctz(starts));
    const std::uint64_t word = eightBytes(line + start);
    if (word == capitalKeyword) return positionAt(start);
    if (word == titleKeyword && titlePosition == 0) titlePosition = positionAt(start);
  }
  return 0;
}

// The keyword search, one colon at a time from offset `from` on (7 or more): for the few
// bytes of a short line.
int keywordPositionByColons(const char* line, std::size_t from, std::size_t size) {
  int titlePosition = 0;
  for (std::size_t colon = from; colon < size; ++colon) {
    if (line[colon] != ':') continue;
    const std::size_t start = colon - (keywordLength - 1);
    if (int p = capitalAmong(line, start, 1, titlePosition)) return p;
  }
  return titlePosition;
}

#if defined(__SSE2__) && !defined(KOLP_PORTABLE)
// Both keywords begin with "S" and end with ":" seven bytes on, which an ordinary line
// rarely holds: the bytes of 16 places at which a keyword may begin are tested for the "S",
// the bytes seven on for the colon, at once; only a place that has both is compared with the
// keywords.
constexpr std::size_t groupPlaces = 16;

// A byte of all ones for each of the 16 places from `at` on that holds the "S" with the colon
// seven bytes on.
__m128i keywordEnds(const char* line, std::size_t at) {
  const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + at));
  const __m128i last =
      _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + at + keywordLength - 1));
  return _mm_and_si128(_mm_cmpeq_epi8(first, _mm_set1_epi8('S')),
                       _mm_cmpeq_epi8(last, _mm_set1_epi8(':')));
}

std::uint32_t keywordStarts(const char* line, std::size_t at) {
  return static_cast<std::uint32_t>(_mm_movemask_epi8(keywordEnds(line, at)));
}

// The search in a line of 16 or more places that holds at least one "S" with a colon seven
// bytes on: the places are compared in the order of the line, 16 at a time; the places that
// are left are compared in the last 16, without the ones already compared.
[[gnu::noinline]] int keywordPositionInGroups(const char* line, std::size_t places) {
  int titlePosition = 0;
  std::size_t at = 0;
  for (; at + groupPlaces <= places; at += groupPlaces) {
    if (int p = capitalAmong(line, at, keywordStarts(line, at), titlePosition)) return p;
  }
  if (at < places) {
    const std::size_t last = places - groupPlaces;
    const std::uint32_t compared = (std::uint32_t{1} << (at - last)) - 1;
    if (int p = capitalAmong(line, last, keywordStarts(line, last) & ~compared, titlePosition)) {
      return p;
    }
  }
  return titlePosition;
}

// Whether any of the places of a line of 16 or more places holds an "S" with a colon seven
// bytes on: all the places are tested, the last 16 of them together, even where they overlap
// places tested before, and the tests are joined into one answer.
bool holdsKeywordEnds(const char* line, std::size_t places) {
  __m128i found = keywordEnds(line, places - groupPlaces);
  std::size_t at = 0;
  for (; at + 4 * groupPlaces <= places; at += 4 * groupPlaces) {
    found = _mm_or_si128(found, _mm_or_si128(_mm_or_si128(keywordEnds(line, at),
                                                          keywordEnds(line, at + groupPlaces)),
                                             _mm_or_si128(keywordEnds(line, at + 2 * groupPlaces),
                                                          keywordEnds(line, at + 3 * groupPlaces))));
  }
  for (; at + groupPlaces < places; at += groupPlaces) {
    found = _mm_or_si128(found, keywordEnds(line, at));
  }
  return _mm_movemask_epi8(found) != 0;
}
#endif

}  // namespace

int keywordPosition(std::string_view line) {
  // Both keywords are eight bytes long; the first "SUBJECT:" ends the search, the first
  // "Subject:" counts when no "SUBJECT:" follows.
  const char* bytes = line.data();
  const std::size_t size = line.size();
  if (size < keywordLength) return 0;
#if defined(__SSE2__) && !defined(KOLP_PORTABLE)
  const std::size_t places = size - (keywordLength - 1);  // where a keyword may begin
  if (places >= groupPlaces) [[likely]] {
    return holdsKeywordEnds(bytes, places) ? keywordPositionInGroups(bytes, places) : 0;
  }
#endif
  // A colon in positions 1 to 7 ends no keyword.
  return keywordPositionByColons(bytes, keywordLength - 1, size);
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
