#include "indexer/description_cleaner.h"

#include <gtest/gtest.h>

#include "testing/index_pass_harness.h"
#include "testing/raised_code.h"
#include "report/catalog_writer.h"

namespace kolp {
namespace {

using namespace std::string_literals;

std::string blanks(int n) { return std::string(n, ' '); }
std::string letters(int n) { return std::string(n, 'L'); }
std::string repeated(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

TEST(DescriptionCleaner, MakesAPrintableDescriptionOfAtMostSixtyFiveCharacters) {
  const struct {
    const char* what;
    std::string text;
    std::string description;
  } cases[] = {
      {"plain text", "PROPOSED BUDGET", "PROPOSED BUDGET"},
      {"the empty text", "", ""},
      {"a blank in front", " Title", "Title"},
      {"80 letters", letters(80), letters(65)},
      {"tabs and soft blanks in front, a tab inside", "\t\xa0 Title\tend  ", "Title end  "},
      {"a letter with its high bit set", "\xc1" "BC", "ABC"},
      {"code 141", "A\x8d" "B", "A\rB"},
      {"code 255", "A\xff" "B", "A\x7f" "B"},
      {"code 127, a control character", "A\x7f" "B", "A B"},
      {"codes 128 and 159 in front", "\x80\x9f" "X", "\0\x1f" "X"s},
      {"code 154, the Ctrl-Z of a high-bit byte", "\x9a" "Z", "\x1a" "Z"},
      {"control codes in front", "\x01\x1f" "X", "X"},
      {"three blanks", blanks(3), ""},
      {"64 blanks", blanks(64), ""},
      {"64 blanks and a letter", blanks(64) + "X", "X"},
      {"65 blanks", blanks(65), ""},
      {"65 soft blanks", std::string(65, '\xa0'), ""},
      {"70 blanks and a letter", blanks(70) + "X", ""},
      {"10 blanks and 70 letters", blanks(10) + letters(70), letters(55)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(cleanText(Text(c.text)).bytes(), c.description);
  }
}

// Every code is treated by its own value wherever it stands in the 65 characters kept, and
// a code past them leaves no trace.
TEST(DescriptionCleaner, TreatsEveryCodeTheSameWhereverItStands) {
  auto treated = [](int c) -> char {
    if (c < 32 || c == 127) return ' ';
    return static_cast<char>(c > 127 ? c - 128 : c);
  };
  for (int position : {2, 16, 17, 33, 64, 65, 66}) {
    for (int c = 0; c < 256; ++c) {
      SCOPED_TRACE(testing::Message() << "code " << c << " at position " << position);
      std::string text = letters(70);
      text[position - 1] = static_cast<char>(c);
      std::string description = letters(65);
      if (position <= 65) description[position - 1] = treated(c);
      EXPECT_EQ(cleanText(Text(text)).bytes(), description);
    }
  }
}

// The description made by the string operations, step by step as the rule is written: cut,
// treat each character by its code, drop the blanks in front (an all-blank text of 65 gives
// the empty description, as the cleaner decides).
std::string byTheRule(const std::string& found) {
  Text text = leftOf(Text(found), 65);
  for (int j = 1; j <= text.length(); ++j) {
    int c = charCode(midOf(text, j, 1));
    if (c < 32 || c == 127) replaceAt(text, j, 1, Text(" "));
    if (c > 127) replaceAt(text, j, 1, charOf(c - 128));
  }
  int k = 1;
  while (k <= 65 && midOf(text, k, 1) == Text(" ")) ++k;
  if (k > 65) return "";
  return rightOf(text, text.length() - k + 1).bytes();
}

// Leading blanks are dropped after the cleaning, so the codes that the cleaning makes blanks
// are dropped too: every code in front, and runs of blanks in front of texts of lengths
// around the width of 65, give what the rule gives.
TEST(DescriptionCleaner, DropsInFrontWhatTheCleaningMakesBlanks) {
  for (int c = 0; c < 256; ++c) {
    std::string found = {static_cast<char>(c), static_cast<char>(c), 'X', static_cast<char>(c)};
    ASSERT_EQ(cleanText(Text(found)).bytes(), byTheRule(found)) << "code " << c;
  }
  for (int lead = 0; lead <= 67; ++lead) {
    for (int length : {0, 1, 2, 15, 16, 17, 31, 32, 33, 47, 48, 49, 63, 64, 65, 66, 70}) {
      std::string found = std::string(lead / 2, ' ') + std::string(lead - lead / 2, '\xa0');
      for (int k = 0; k < length; ++k) found.push_back(static_cast<char>(0x80 + (k * 7) % 128));
      ASSERT_EQ(cleanText(Text(found)).bytes(), byTheRule(found))
          << lead << " blanks in front of " << length << " characters";
    }
  }
}

TEST(DescriptionCleaner, WritesOneEntryForEveryTextItIsGiven) {
  const struct {
    std::string line;
    int keywordPosition;
    std::string description;
  } keywordLines[] = {
      {"SUBJECT:", 1, ""},
      {"Memo SUBJECT: Title", 6, "Title"},
      {"xSUBJECT:SUBJECT: again", 2, "SUBJECT: again"},
      {"Subject:" + blanks(65), 1, ""},
  };
  IndexPassHarness h;
  startCatalog(h.state, h.rt);
  std::string expected = pageHeader(1);
  for (const auto& k : keywordLines) {
    cleanDescription(h.state, h.rt, "MEMO    .TXT", Text(k.line), k.keywordPosition);
    expected += "MEMO    .TXT:" + k.description + "\r\n";
  }
  cleanDescription(h.state, h.rt, "NOTE.TXT", Text(blanks(3)));
  expected += "NOTE.TXT:\r\n";
  h.files.closeAll();
  EXPECT_TRUE(h.catalogIs(expected));
  EXPECT_EQ(h.state.filesIndexed, 5);
}

// A UTF-8 text is spelled in ASCII before the rules above: the 65 characters are ASCII ones,
// and the blanks that Unicode has lead like any other blank.
TEST(DescriptionCleaner, SpellsTheTextOfAUtf8DocumentInAsciiBeforeItIsCut) {
  const struct {
    const char* what;
    std::string text;
    std::string description;
  } cases[] = {
      {"accents and a dash", " R\u00e9union du comit\u00e9 \u2014 budget 2027", "Reunion du comite - budget 2027"},
      {"Unicode blanks in front", "\u00a0\u2003\u3000Title", "Title"},
      {"invisible characters in front", "\ufeff\u200bTitle\u200d", "Title"},
      {"a C1 control and a tab inside", "A\u0085B\tC", "A B C"},
      {"the delete code", "A\x7f" "B", "A B"},
      {"a text that grows past 65 characters", repeated("\u00a9", 30), repeated("(C)", 30).substr(0, 65)},
      {"a letter as the 65th character", letters(64) + "\u00e9", letters(64) + "e"},
      {"a letter as the 66th character", letters(65) + "\u00e9", letters(65)},
      {"a spelling cut by the 65th character", letters(64) + "\u00e6", letters(64) + "a"},
      {"65 blanks of three bytes each", repeated("\u2003", 65), ""},
      {"bytes that are no UTF-8", "A\x8d" "B\xff", "A?B?"},
      {"a character cut short at the end", "caf\xc3", "caf?"},
      // Characters that give nothing do not count, and a ligature counts as its letters.
      {"soft hyphens and direction marks", repeated("ab\u00ad", 40) + "\u200f", repeated("ab", 32) + "a"},
      {"ligatures at the 65th character", letters(63) + "\ufb03", letters(63) + "ff"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(cleanText(Text(c.text), TextEncoding::utf8).bytes(), c.description);
  }
}

// The keyword's position counts bytes: the keyword and everything before it go, then the rest
// is spelled in ASCII.
TEST(DescriptionCleaner, DropsTheKeywordOfAUtf8LineByItsBytePosition) {
  IndexPassHarness h;
  startCatalog(h.state, h.rt);
  cleanDescription(h.state, h.rt, "MEMO    .TXT", Text("N\u00e9 Subject: Caf\u00e9"), 5,
                   TextEncoding::utf8);
  h.files.closeAll();
  EXPECT_TRUE(h.catalogIs(pageHeader(1) + "MEMO    .TXT:Cafe\r\n"));
}

TEST(DescriptionCleaner, RefusesAKeywordPositionThatRunsPastTheLine) {
  IndexPassHarness h;
  startCatalog(h.state, h.rt);
  auto clean = [&] { cleanDescription(h.state, h.rt, "MEMO    .TXT", Text("SUBJECT"), 1); };
  EXPECT_EQ(raisedCode(clean), 5);
  EXPECT_EQ(h.rt.step, 7190);
  EXPECT_EQ(h.state.filesIndexed, 0);
}

}  // namespace
}  // namespace kolp
