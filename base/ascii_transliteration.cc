#include "base/ascii_transliteration.h"

#include <unictype.h>
#include <uninorm.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <optional>

#include "base/utf8_text.h"

namespace kolp {

namespace {

// The characters spelled out by hand, in the order of their code points.
struct Spelling {
  char32_t first;
  char32_t last;
  std::string_view ascii;
};

constexpr Spelling spellings[] = {
    {0x0080, 0x00A0, " "},  // the C1 controls and the no-break space
    {0x00A1, 0x00A1, "!"},    {0x00A3, 0x00A3, "GBP"},  {0x00A9, 0x00A9, "(C)"},
    {0x00AB, 0x00AB, "<<"},   {0x00AE, 0x00AE, "(R)"},  {0x00B0, 0x00B0, "deg"},
    {0x00B7, 0x00B7, "."},
    {0x00BB, 0x00BB, ">>"},   {0x00BF, 0x00BF, "?"},    {0x00C6, 0x00C6, "AE"},
    {0x00D0, 0x00D0, "D"},    {0x00D7, 0x00D7, "x"},    {0x00D8, 0x00D8, "O"},
    {0x00DE, 0x00DE, "TH"},   {0x00DF, 0x00DF, "ss"},   {0x00E6, 0x00E6, "ae"},
    {0x00F0, 0x00F0, "d"},    {0x00F7, 0x00F7, "/"},    {0x00F8, 0x00F8, "o"},
    {0x00FE, 0x00FE, "th"},   {0x0110, 0x0110, "D"},    {0x0111, 0x0111, "d"},
    {0x0126, 0x0126, "H"},    {0x0127, 0x0127, "h"},    {0x0131, 0x0131, "i"},
    {0x0132, 0x0132, "IJ"},   {0x0133, 0x0133, "ij"},   {0x0138, 0x0138, "k"},
    {0x013F, 0x013F, "L"},    {0x0140, 0x0140, "l"},    {0x0141, 0x0141, "L"},
    {0x0142, 0x0142, "l"},    {0x0149, 0x0149, "'n"},   {0x014A, 0x014A, "N"},
    {0x014B, 0x014B, "n"},    {0x0152, 0x0152, "OE"},   {0x0153, 0x0153, "oe"},
    {0x0166, 0x0166, "T"},    {0x0167, 0x0167, "t"},    {0x017F, 0x017F, "s"},
    // Combining marks, which put an accent on the letter before them (as macOS writes é):
    // the letter stays, the accent goes.
    {0x0300, 0x036F, ""},   {0x1AB0, 0x1AFF, ""},   {0x1DC0, 0x1DFF, ""},
    {0x1E9E, 0x1E9E, "SS"},
    {0x2000, 0x200A, " "},  // the spaces of typesetting
    {0x200B, 0x200D, ""},   // zero-width space and joiners
    {0x2010, 0x2015, "-"},  // hyphens and dashes
    {0x2018, 0x201B, "'"},  {0x201C, 0x201F, "\""}, {0x2022, 0x2022, "*"},
    {0x2026, 0x2026, "..."},
    {0x2028, 0x2029, " "},  // the line and paragraph separators
    {0x202F, 0x202F, " "},  {0x2032, 0x2032, "'"},
    {0x2033, 0x2033, "\""}, {0x2039, 0x2039, "<"},   {0x203A, 0x203A, ">"},
    {0x2044, 0x2044, "/"},  // the fraction slash, inside every fraction's decomposition
    {0x205F, 0x205F, " "},  {0x2060, 0x2060, ""},    {0x20AC, 0x20AC, "EUR"},
    {0x20D0, 0x20FF, ""},   // combining marks for symbols
    {0x2122, 0x2122, "TM"}, {0x2212, 0x2212, "-"},   {0x3000, 0x3000, " "},
    {0xFE20, 0xFE2F, ""},   // combining half marks
    {0xFEFF, 0xFEFF, ""},   // the byte-order mark
};

// The accented Latin letters, in the order of their code points, from the Unicode data.
struct LatinLetter {
  char32_t codePoint;
  char letter;
};

constexpr LatinLetter latinLetters[] = {
#include "latin_letters.inc"  // beside this file
};

constexpr std::string_view unknown = "?";
constexpr char32_t fractionSlash = 0x2044;

// The spelling a character above ASCII has in the tables above, if any.
std::optional<std::string_view> tableSpelling(char32_t c) {
  for (const Spelling& s : spellings) {
    if (c >= s.first && c <= s.last) return s.ascii;
  }
  const auto* letter = std::lower_bound(
      std::begin(latinLetters), std::end(latinLetters), c,
      [](const LatinLetter& l, char32_t code) { return l.codePoint < code; });
  if (letter != std::end(latinLetters) && letter->codePoint == c) return std::string_view(&letter->letter, 1);
  return std::nullopt;
}

// A character that shows nothing of its own, by its general category in the Unicode data: a
// format character (the soft hyphen, the marks of writing direction, the joiners) or a
// combining mark (an accent put after its letter, a variation selector after its emoji).
bool invisible(char32_t c) {
  return uc_is_general_category_withtable(c, UC_CATEGORY_MASK_M | UC_CATEGORY_MASK_Cf);
}

// The spelling of a character that the Unicode data give as a compatibility form of others
// (its full compatibility decomposition, NFKD: the ligature fi is f and i, a fullwidth e is e,
// 1/2 is 1, the fraction slash and 2): the spellings of those, each ASCII, in the tables or
// invisible. False, and nothing added, when the character has no such form, when a part has no
// spelling (a Hangul syllable is its letters, which have none), or when the parts spell as
// blanks alone (an accent that stands on its own is a blank and the accent).
bool appendCompatibilityForm(char32_t c, std::string& ascii) {
  std::uint32_t room[UC_DECOMPOSITION_MAX_LENGTH];
  int tag = 0;
  // Most characters have no decomposition, which the one look-up tells.
  if (uc_decomposition(c, &tag, room) < 0) return false;
  std::size_t length = std::size(room);
  const std::uint32_t character = c;
  std::uint32_t* parts = u32_normalize(UNINORM_NFKD, &character, 1, room, &length);
  if (parts == nullptr) return false;
  std::string spelled;
  bool spells = true;
  for (std::size_t i = 0; spells && i < length; ++i) {
    const char32_t part = parts[i];
    if (part < 0x80) {
      spelled += static_cast<char>(part);
    } else if (std::optional<std::string_view> s = tableSpelling(part)) {
      spelled += *s;
    } else {
      spells = invisible(part);
    }
  }
  // A fraction after a digit stands apart from it: 2 and 1/2 is "2 1/2", not "21/2".
  const bool fraction = std::find(parts, parts + length, fractionSlash) != parts + length;
  if (parts != room) std::free(parts);
  if (!spells || spelled.find_first_not_of(' ') == std::string::npos) return false;
  if (fraction && !ascii.empty() && ascii.back() >= '0' && ascii.back() <= '9') ascii += ' ';
  ascii += spelled;
  return true;
}

// The spelling of a character above ASCII: the tables' own first, so that what they spell
// stays as it is; then nothing for an invisible character, the compatibility form's letters,
// or a question mark.
void appendSpelling(char32_t c, std::string& ascii) {
  if (std::optional<std::string_view> s = tableSpelling(c)) {
    ascii += *s;
  } else if (!invisible(c) && !appendCompatibilityForm(c, ascii)) {
    ascii += unknown;
  }
}

}  // namespace

std::string transliterateToAscii(std::string_view utf8) {
  std::string ascii;
  while (!utf8.empty()) {
    const Utf8Character c = firstUtf8Character(utf8);
    if (c.kind != Utf8Character::Kind::valid) {
      ascii += unknown;
    } else if (c.codePoint < 0x80) {
      ascii += static_cast<char>(c.codePoint);  // ASCII is spelled as itself
    } else {
      appendSpelling(c.codePoint, ascii);
    }
    utf8.remove_prefix(c.length);
  }
  return ascii;
}

}  // namespace kolp
