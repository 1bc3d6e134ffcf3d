#include "indexer/description_cleaner.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#if defined(__SSE2__) && !defined(KOLP_PORTABLE)
#include <emmintrin.h>
#endif

#include "report/catalog_writer.h"
#include "base/run_error.h"

namespace kolp {

namespace {

constexpr int keywordLength = 8;
constexpr unsigned char deleteCode = 127;
constexpr int illegalFunctionCall = 5;

// The room in which a description is made: the 65 characters of the widest one, rounded up
// to whole groups of 16 bytes.
constexpr std::size_t cleaningGroup = 16;
using CleaningRoom = char[80];
static_assert(sizeof(CleaningRoom) >= descriptionWidth &&
              sizeof(CleaningRoom) % cleaningGroup == 0);

// The codes that a description shows as blanks: the controls, the blank, the delete code and
// the soft blank 160.
bool becomesBlank(unsigned char c) { return c <= ' ' || c == deleteCode || c == 160; }

// Treats the 16 codes from `from` on, each by its own value (see cleanBytes), into the 16
// bytes from `group` on.
void treatGroup(char* group, const char* from) {
#if defined(__SSE2__) && !defined(KOLP_PORTABLE)
  auto* at = reinterpret_cast<__m128i*>(group);
  const __m128i codes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
  const __m128i high = _mm_cmplt_epi8(codes, _mm_setzero_si128());  // 128 and above
  const __m128i plain = _mm_and_si128(codes, _mm_set1_epi8(0x7f));
  // Below 32 or the delete code, among the codes without the high bit.
  const __m128i control = _mm_andnot_si128(
      high, _mm_or_si128(_mm_cmplt_epi8(codes, _mm_set1_epi8(' ')),
                         _mm_cmpeq_epi8(codes, _mm_set1_epi8(static_cast<char>(deleteCode)))));
  _mm_storeu_si128(at, _mm_or_si128(_mm_and_si128(control, _mm_set1_epi8(' ')),
                                    _mm_andnot_si128(control, plain)));
#else
  for (std::size_t j = 0; j < cleaningGroup; ++j) {
    const auto c = static_cast<unsigned char>(from[j]);
    const unsigned char shown = (c < 32 || c == deleteCode) ? ' ' : c;
    group[j] = static_cast<char>(c > deleteCode ? static_cast<unsigned char>(c & 0x7f) : shown);
  }
#endif
}

// The description that the bytes of a found text make, made in `room`; the result views the
// part of `room` that holds it.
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
std::string_view cleanBytes(std::string_view text, CleaningRoom& room) {
  const std::size_t width = std::min<std::size_t>(text.size(), descriptionWidth);
  // The codes that the treatment makes blanks are the leading blanks to drop, so they are
  // dropped first, and only what stays is treated.
  std::size_t first = 0;
  while (first < width && becomesBlank(static_cast<unsigned char>(text[first]))) ++first;
  const std::size_t length = width - first;
  // The bytes are treated in groups of 16, with one treatment for every byte and no branch,
  // so that each group is treated at once, from the text into the room. The last group is
  // the one that ends with the last byte; where it overlaps the group before, it makes the
  // same bytes again from the same codes.
  const char* from = text.data() + first;
  if (length >= cleaningGroup) [[likely]] {
    for (std::size_t group = 0; group + cleaningGroup < length; group += cleaningGroup) {
      treatGroup(room + group, from + group);
    }
    const std::size_t last = length - cleaningGroup;
    treatGroup(room + last, from + last);
    return std::string_view(room, length);
  }
  // A shorter text is treated in one group padded with zero bytes.
  char padded[cleaningGroup] = {};
  std::memcpy(padded, from, length);
  treatGroup(room, padded);
  return std::string_view(room, length);
}

// What follows the keyword in a keyword line, where it stands in the line; a keyword that
// would reach past the end of the line is refused as rightOf refuses it.
std::string_view textAfterKeyword(const Text& line, int keywordPosition) {
  int keywordEnd = keywordPosition + keywordLength - 1;
  int count = line.length() - keywordEnd;
  if (count < 0) raiseError(illegalFunctionCall);
  return std::string_view(line.bytes()).substr(static_cast<std::size_t>(line.length() - count));
}

// Cleans the found text and writes its entry, whose line is made in `lineRoom`. The text may
// lie in lineRoom itself: it is cleaned aside before lineRoom is used.
void cleanInto(ProgramState& state, Runtime& rt, const Text& candidateName,
               std::string_view text, Text& lineRoom) {
  rt.atStep(7200);  // cut the text and make its characters printable
  CleaningRoom cleaned;
  writeCatalogEntry(state, rt, candidateName, cleanBytes(text, cleaned), lineRoom);
}

}  // namespace

Text cleanText(const Text& text) {
  CleaningRoom cleaned;
  return Text(cleanBytes(text.bytes(), cleaned));
}

void cleanDescription(ProgramState& state, Runtime& rt, const Text& candidateName,
                      const Text& text) {
  Text lineRoom;
  cleanInto(state, rt, candidateName, text.bytes(), lineRoom);
}

void cleanDescription(ProgramState& state, Runtime& rt, const Text& candidateName,
                      const Text& line, int keywordPosition) {
  rt.atStep(7190);  // drop the line up to and including its keyword
  std::string_view text = textAfterKeyword(line, keywordPosition);
  Text lineRoom;
  cleanInto(state, rt, candidateName, text, lineRoom);
}

void cleanCommentLine(ProgramState& state, Runtime& rt, const Text& candidateName, Text& line) {
  // The comment form: the text after the two dots; a line too short to hold them is refused
  // as rightOf refuses the count it would need.
  if (line.length() < 2) raiseError(illegalFunctionCall);
  cleanInto(state, rt, candidateName, std::string_view(line.bytes()).substr(2), line);
}

void cleanKeywordLine(ProgramState& state, Runtime& rt, const Text& candidateName, Text& line,
                      int keywordPosition) {
  rt.atStep(7190);  // drop the line up to and including its keyword
  std::string_view text = textAfterKeyword(line, keywordPosition);
  cleanInto(state, rt, candidateName, text, line);
}

}  // namespace kolp
