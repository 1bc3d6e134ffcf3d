#include "indexer/description_finder.h"

#include <cstdint>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// Position (from 1) of the keyword that ends at the colon at this offset (7 or more).
int positionEndingAt(std::size_t colon) { return static_cast<int>(colon - (keywordLength - 1)) + 1; }

// Looks at the colons at the offsets `at` + the bits of `colons`, in the order of the line,
// each with the seven characters before it: gives the position of the first "SUBJECT:"
// among them, or 0, and keeps the first "Subject:" in `titlePosition` unless it holds one.
int capitalAmong(const char* line, std::size_t at, std::uint64_t colons, int& titlePosition) {
  for (; colons != 0; colons &= colons - 1) {
    std::size_t colon = at + static_cast<std::size_t>(__builtin_ctzll(colons));
    std::uint64_t word = eightBytes(line + colon - (keywordLength - 1));
    if (word == capitalKeyword) return positionEndingAt(colon);
    if (word == titleKeyword && titlePosition == 0) titlePosition = positionEndingAt(colon);
  }
  return 0;
}

#if defined(__SSE2__)
// The longest line whose colons are found here in groups of 16 bytes; in a longer one memchr
// finds them, which looks at more bytes at a time where the machine can.
constexpr std::size_t groupedLine = 128;

// Which of the 16 bytes from `at` on are colons: a byte of all ones for each.
__m128i colonBytes(const char* line, std::size_t at) {
  __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + at));
  return _mm_cmpeq_epi8(bytes, _mm_set1_epi8(':'));
}

std::uint64_t bitsOf(__m128i bytes) { return static_cast<std::uint32_t>(_mm_movemask_epi8(bytes)); }

// The keyword search in a line of 16 to 128 bytes: its colons are found 64 bytes at a time,
// then 16; the bytes that are left are looked at in the line's last 16, without the bits of
// the bytes already seen.
int keywordPositionInGroups(const char* line, std::size_t size) {
  int titlePosition = 0;
  std::size_t from = keywordLength - 1;  // a colon in positions 1 to 7 ends no keyword
  for (; from + 64 <= size; from += 64) {
    __m128i a = colonBytes(line, from);
    __m128i b = colonBytes(line, from + 16);
    __m128i c = colonBytes(line, from + 32);
    __m128i d = colonBytes(line, from + 48);
    if (_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(a, b), _mm_or_si128(c, d))) == 0) continue;
    std::uint64_t colons = bitsOf(a) | bitsOf(b) << 16 | bitsOf(c) << 32 | bitsOf(d) << 48;
    if (int p = capitalAmong(line, from, colons, titlePosition)) return p;
  }
  for (; from + 16 <= size; from += 16) {
    std::uint64_t colons = bitsOf(colonBytes(line, from));
    if (colons == 0) continue;
    if (int p = capitalAmong(line, from, colons, titlePosition)) return p;
  }
  if (from < size) {
    const std::size_t last = size - 16;
    const std::uint64_t seen = (std::uint64_t{1} << (from - last)) - 1;
    std::uint64_t colons = bitsOf(colonBytes(line, last)) & ~seen;
    if (int p = capitalAmong(line, last, colons, titlePosition)) return p;
  }
  return titlePosition;
}
#endif

}  // namespace

int keywordPosition(std::string_view line) {
  // Both keywords end in the colon, which is rare in a line: each colon is looked at once,
  // with the seven characters before it. The first "SUBJECT:" ends the search; the first
  // "Subject:" counts when no "SUBJECT:" follows.
  const char* bytes = line.data();
  const std::size_t size = line.size();
#if defined(__SSE2__)
  if (size >= 16 && size <= groupedLine) return keywordPositionInGroups(bytes, size);
#endif
  // Elsewhere memchr finds them, from colon to colon.
  int titlePosition = 0;
  std::size_t from = keywordLength - 1;  // a colon in positions 1 to 7 ends no keyword
  while (from < size) {
    const void* found = std::memchr(bytes + from, ':', size - from);
    if (found == nullptr) break;
    std::size_t colon = static_cast<std::size_t>(static_cast<const char*>(found) - bytes);
    if (int p = capitalAmong(bytes, colon, 1, titlePosition)) return p;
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
