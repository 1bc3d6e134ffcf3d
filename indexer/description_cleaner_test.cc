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

// The bytes of a text are treated 16 at a time, the last 16 together even where they overlap
// the group before, and a text shorter than 16 in one padded group: codes that the treatment
// changes, in every place of texts of every length, give what the rule gives.
TEST(DescriptionCleaner, TreatsEveryPlaceOfTextsOfEveryLength) {
  for (std::size_t length = 1; length <= 70; ++length) {
    for (std::size_t at = 0; at < length; ++at) {
      for (int c : {0, 9, int{'a'}, 127, 128, 160, 193, 255}) {
        std::string text = letters(static_cast<int>(length));
        text[at] = static_cast<char>(c);
        text[length - 1 - at] = static_cast<char>(c ^ 0x80);
        ASSERT_EQ(cleanText(Text(text)).bytes(), byTheRule(text)) << length << " " << at << " " << c;
      }
    }
  }
}

// Leading blanks are dropped before the cleaning, by the codes that the cleaning makes
// blanks: every code in front, and runs of blanks in front of texts of every length that the
// groups of 16 bytes meet, give what the rule gives.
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

// The forms that clean a line in its own room write what the forms given a copy write.
TEST(DescriptionCleaner, WritesTheSameEntryFromALineItMayUseUp) {
  const struct {
    std::string line;
    int keywordPosition;  // 0 for a comment line
  } lines[] = {
      {"..", 0},
      {"..\t\xa0 Title\tend  ", 0},
      {".." + letters(100), 0},
      {".." + blanks(70), 0},
      {"SUBJECT:", 1},
      {"Memo SUBJECT: a title longer than a short text", 6},
      {std::string(200, 'x') + "Subject:" + letters(47), 201},
      {"Subject:" + blanks(10) + letters(70) + "\xc1\xff", 1},
  };
  IndexPassHarness copies;
  IndexPassHarness inPlace;
  startCatalog(copies.state, copies.rt);
  startCatalog(inPlace.state, inPlace.rt);
  for (const auto& l : lines) {
    Text line(l.line);
    if (l.keywordPosition == 0) {
      cleanDescription(copies.state, copies.rt, "MEMO    .TXT", rightOf(line, line.length() - 2));
      cleanCommentLine(inPlace.state, inPlace.rt, "MEMO    .TXT", line);
    } else {
      cleanDescription(copies.state, copies.rt, "MEMO    .TXT", line, l.keywordPosition);
      cleanKeywordLine(inPlace.state, inPlace.rt, "MEMO    .TXT", line, l.keywordPosition);
    }
  }
  copies.files.closeAll();
  inPlace.files.closeAll();
  EXPECT_EQ(inPlace.disk.contents("CATALOG"), copies.disk.contents("CATALOG"));
  EXPECT_EQ(inPlace.state.filesIndexed, 8);
}

TEST(DescriptionCleaner, RefusesACommentLineWithoutItsTwoDots) {
  IndexPassHarness h;
  startCatalog(h.state, h.rt);
  Text line(".");
  EXPECT_EQ(raisedCode([&] { cleanCommentLine(h.state, h.rt, "MEMO    .TXT", line); }), 5);
  EXPECT_EQ(h.state.filesIndexed, 0);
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
