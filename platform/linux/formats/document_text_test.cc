#include "platform/linux/formats/document_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kolp {
namespace {

using Lines = std::vector<std::string>;

TEST(DocumentText, EndsALineAtEachLineEndInside) {
  DocumentText text;
  text.addLine("one\ntwo\r\nthree\rfour");
  text.addLine("");
  text.addLine("five\n");
  EXPECT_EQ(text.lines(), (Lines{"one", "two", "three", "four", "", "five", ""}));
  EXPECT_EQ(documentFileText(text), "\xef\xbb\xbfone\ntwo\nthree\nfour\n\nfive\n\n");
}

// The search reads at most twenty lines of at most 255 bytes: a longer line is cut there, at
// the end of a character, and the rest of it is left out.
TEST(DocumentText, KeepsWhatTheSearchCanRead) {
  DocumentText lines;
  for (int n = 1; n <= 25; ++n) lines.addLine("line " + std::to_string(n));
  EXPECT_EQ(lines.lines().size(), 20u);
  EXPECT_TRUE(lines.full());

  DocumentText cut;
  std::string accents;
  for (int n = 0; n < 3000; ++n) accents += "\xc3\xa9";
  cut.addLine(accents);
  cut.addLine(std::string(300, 'a') + "\nafter");
  // 127 whole accents, 254 bytes: the 128th would end at byte 256.
  EXPECT_EQ(cut.lines(), (Lines{accents.substr(0, 254), std::string(255, 'a'), "after"}));
  EXPECT_FALSE(cut.full());
}

// A line of 255 bytes needs no line end: the line read ends there by itself, and a line end
// after it would read as one line more.
TEST(DocumentText, EndsAFullLineWithoutALineEnd) {
  DocumentText text;
  text.addLine(std::string(255, 'a'));
  text.addLine(std::string(254, 'b'));
  text.addLine("");
  EXPECT_EQ(documentFileText(text), "\xef\xbb\xbf" + std::string(255, 'a') + std::string(254, 'b') + "\n\n");
}

TEST(DocumentText, CutsAPrefixAtTheEndOfACharacter) {
  EXPECT_EQ(utf8Prefix("caf\xc3\xa9", 4), "caf");
  EXPECT_EQ(utf8Prefix("caf\xc3\xa9", 5), "caf\xc3\xa9");
  EXPECT_EQ(utf8Prefix("\xf0\x9f\x98\x80!", 3), "");
  EXPECT_EQ(utf8Prefix("abc", 10), "abc");
}

}  // namespace
}  // namespace kolp
