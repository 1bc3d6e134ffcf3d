#include "base/ascii_transliteration.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kolp {
namespace {

struct Case {
  std::string utf8;
  std::string ascii;
};

void expectSpelled(const std::vector<Case>& cases) {
  for (const auto& c : cases) {
    EXPECT_EQ(transliterateToAscii(c.utf8), c.ascii) << ::testing::PrintToString(c.utf8);
  }
}

TEST(AsciiTransliteration, KeepsAsciiAsItIs) {
  expectSpelled({
      {"", ""},
      {"Budget 1986, 2nd draft!", "Budget 1986, 2nd draft!"},
      {"tab\there\x01\x1f\x7f", "tab\there\x01\x1f\x7f"},  // for the cleaning that follows
  });
}

TEST(AsciiTransliteration, MakesUnicodeBlanksBlanksAndDropsTheInvisibleOnes) {
  expectSpelled({
      {"a\u0080b\u0085c\u009fd\u00a0e", "a b c d e"},
      {"1\u2000" "2\u2005" "3\u200a" "4\u202f" "5\u205f" "6\u3000" "7", "1 2 3 4 5 6 7"},
      {"\ufeffzero\u200bwidth\u200cjoin\u200ders\u2060", "zerowidthjoiners"},
  });
}

TEST(AsciiTransliteration, GivesAnAccentedLatinLetterTheLetterItsDecompositionBeginsWith) {
  expectSpelled({
      {"é Ç ñ ǎ ẅ", "e C n a w"},
      {"Réunion du comité", "Reunion du comite"},
      {"ÀÁÂÃÄÅ àáâãäå ÿ", "AAAAAA aaaaaa y"},                       // Latin-1
      {"Ā ą Č ď Ę ğ Ĥ ĩ Ķ ľ Ń ő Ŕ ş Ť ų Ŵ ŷ Ÿ ź Ž", "A a C d E g H i K l N o R s T u W y Y z Z"},
      {"Ơ ư Ǎ ǜ Ǻ ȁ Ȓ ș Ț ȧ ȳ", "O u A u A a R s T a y"},             // Latin Extended-B
      {"Ḁ ḉ Ḉ ṩ ẞ ẙ Ạ ỹ", "A c C s SS y A y"},  // through two levels: Ḉ is Ç with an acute
      // No decomposition to an ASCII letter at all: letters of their own. (Compatibility
      // forms, such as the ligature Ǆ or a fullwidth ｅ, have their letters: see below.)
      {"ɏ ɐ ỿ", "? ? ?"},
  });
}

TEST(AsciiTransliteration, SpellsOutTheLatinLettersWithoutAnAccent) {
  expectSpelled({
      {"Æ æ Œ œ ß ẞ Ø ø Ð ð Þ þ", "AE ae OE oe ss SS O o D d TH th"},
      {"Đ đ Ħ ħ ı Ł ł Ŀ ŀ Ŋ ŋ Ŧ ŧ ĸ ſ Ĳ ĳ ŉ", "D d H h i L l L l N n T t k s IJ ij 'n"},
      {"Straße in Łódź", "Strasse in Lodz"},
  });
}

TEST(AsciiTransliteration, SpellsDashesQuotesAndSignsInAscii) {
  expectSpelled({
      {"\u2010\u2011\u2012\u2013\u2014\u2015\u2212", "-------"},
      {"\u2018\u2019\u201a\u201b\u2032", "'''''"},
      {"\u201c\u201d\u201e\u201f\u2033", "\"\"\"\"\""},
      {"… • · « » ‹ ›", "... * . << >> < >"},
      {"€ £ © ® ™ × ÷ ¡ ¿", "EUR GBP (C) (R) TM x / ! ?"},
      {"Réunion du comité — budget 2027", "Reunion du comite - budget 2027"},
      {"“Quoted” ‘text’ isn’t", "\"Quoted\" 'text' isn't"},
  });
}

TEST(AsciiTransliteration, MakesAnyOtherCharacterAndEveryIllFormedStretchAQuestionMark) {
  expectSpelled({
      {"¢ ¥ § ‰ ← 中文 😀", "? ? ? ? ? ?? ?"},
      {"\xff" "A\x80" "B\xc0\xaf", "?A?B??"},  // stray bytes, an overlong form
      {"\xed\xa0\x80", "???"},                // a surrogate
      // A character cut short, as by the 255-character line limit: one mark for it.
      {"budget \xe2\x80", "budget ?"},
      {"caf\xc3", "caf?"},
      {"\xe2\x80" "A", "?A"},
  });
}

// Text written on other systems: macOS and some Linux tools write an accented letter as the
// plain letter and a combining mark after it; word processors end a line inside a paragraph
// with the line separator. The ranges of combining marks, each at both ends, and the
// characters right outside them.
TEST(AsciiTransliteration, DropsCombiningMarksAndMakesTheSeparatorsBlanks) {
  expectSpelled({
      {"cafe\u0301 re\u0301sume\u0301", "cafe resume"},
      {"Reu\u0308nion du comite\u0301", "Reunion du comite"},
      {"a\u0300\u036fb", "ab"},             // Combining Diacritical Marks
      {"a\u1ab0\u1affb", "ab"},             // Combining Diacritical Marks Extended
      {"a\u1dc0\u1dffb", "ab"},             // Combining Diacritical Marks Supplement
      {"a\u20d0\u20ffb", "ab"},             // Combining Diacritical Marks for Symbols
      {"a\ufe20\ufe2fb", "ab"},             // Combining Half Marks
      {"\u02ff\u0370\u1aaf\u1dbf\u20cf\ufe1f", "??????"},
      {"\u1e00", "A"},                       // a letter right after the marks of the supplement
      {"e\u0301\u0323", "e"},               // two marks on one letter
      {"\u0301 at the start", " at the start"},
      {"line\u2028separator\u2029paragraph", "line separator paragraph"},
      {"\u2027", "?"},
  });
}

// Characters that show nothing of their own, told by their general category in the Unicode
// data: the format characters (the soft hyphen that LibreOffice writes as an optional hyphen,
// the marks of writing direction that PDF readers put around right-to-left text, the joiners)
// and the combining marks wherever they are, variation selectors among them.
TEST(AsciiTransliteration, DropsFormatCharactersAndEveryCombiningMark) {
  expectSpelled({
      {"Jahres\u00adbericht", "Jahresbericht"},
      {"a\u200eb\u200fc\u061cd\u180ee", "abcde"},
      {"<\u202a\u202b\u202c\u202d\u202e>", "<>"},
      {"<\u2061\u2062\u2063\u2064\u2066\u2067\u2068\u2069\u206a\u206f>", "<>"},
      {"<\U000e0001\U000e0041\U000e007f>", "<>"},  // tags
      // A Hebrew line as a PDF reader gives it: one mark for each letter, blanks kept.
      {"\u202b\u05e9\u05dc\u05d5\u05dd \u05e2\u05d5\u05dc\u05dd\u202c 2027", "???? ???? 2027"},
      {"\u05e9\u05c1\u05b8", "?"},  // a letter with its points
      // An emoji and its variation selector are one mark, and so is every text style.
      {"I \u2764\ufe0f it", "I ? it"},
      {"\u2764\ufe0e \u263a\ufe0f", "? ?"},
      {"a\ufe00\ufe0fb\U000e0100\U000e01efc", "abc"},
      {"\U0001f468\u200d\U0001f469", "??"},  // two people joined
      // Marks of other scripts than Latin, after their letter and alone.
      {"\u1b13\u1b00 \u0915\u093e\u0902 \u1b00", "? ? "},
  });
}

// Compatibility forms, whose decomposition in the Unicode data is made of other characters:
// ligatures, fullwidth and styled letters, fractions, superscripts. Each is spelled as those
// characters, when they all have a spelling.
TEST(AsciiTransliteration, SpellsCompatibilityFormsAsTheirCharacters) {
  expectSpelled({
      {"\ufb01nal o\ufb03ce \ufb02ow", "final office flow"},
      {"\ufb00 \ufb01 \ufb02 \ufb03 \ufb04 \ufb05 \ufb06", "ff fi fl ffi ffl st st"},
      {"Ǆ ǅ ǉ Ĳ ẛ", "DZ Dz lj IJ s"},
      {"ＫＯＬＰ　１９８６！ ｅ", "KOLP 1986! e"},
      {"ℌ ℍ \U0001d400 \u2460 \u24b6 \u2474", "H H A 1 A (1)"},
      {"½ ¼ ¾ ⅓ ⅞", "1/2 1/4 3/4 1/3 7/8"},
      // A fraction after a digit stands apart, so that 2½ is not read as 21/2.
      {"2½ tons, x½, 1 ½", "2 1/2 tons, x1/2, 1 1/2"},
      {"20°C, 68℉, 90°", "20degC, 68degF, 90deg"},
      {"x² H₂O ª º", "x2 H2O a o"},
      {"\u2100 \u2116 \u2122 \u2026 \ufe30 \ufe58 \u3392", "a/c No TM ... .. - MHz"},
      // Forms of characters that have no spelling themselves, or of a blank and an accent,
      // are one mark: a Hangul syllable (its letters), micro (a Greek letter), accents alone.
      {"\ud55c \u00b5 \u00b4 \u00a8 \u00b8 \u02dc", "? ? ? ? ? ?"},
  });
}

std::string repeated(const std::string& s, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += s;
  return out;
}

// The spelling may be longer than the bytes: the cut to the width of a description comes
// after it.
TEST(AsciiTransliteration, GivesTheWholeTextHoweverItGrows) {
  expectSpelled({
      {repeated("©", 30), repeated("(C)", 30)},
      {repeated("€", 24), repeated("EUR", 24)},
  });
}

}  // namespace
}  // namespace kolp
