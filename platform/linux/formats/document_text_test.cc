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

// The search reads at most twenty lines of at most 255 bytes and their line ends.
TEST(DocumentText, KeepsWhatTheSearchCanRead) {
  DocumentText lines;
  for (int n = 1; n <= 25; ++n) lines.addLine("line " + std::to_string(n));
  EXPECT_EQ(lines.lines().size(), 20u);
  EXPECT_TRUE(lines.full());

  DocumentText bytes;
  bytes.addLine("short");
  std::string accents;
  for (int n = 0; n < 3000; ++n) accents += "\xc3\xa9";
  bytes.addLine(accents);
  bytes.addLine("after");
  ASSERT_EQ(bytes.lines().size(), 2u);
  EXPECT_TRUE(bytes.full());
  // 20 lines of 255 bytes and their line ends, less the first line and its end, less the
  // line end of this one, and the last é cut off whole.
  EXPECT_EQ(bytes.lines()[1].size(), 20u * 256 - 6 - 1 - 1);
  EXPECT_EQ(bytes.lines()[1], accents.substr(0, bytes.lines()[1].size()));
}

TEST(DocumentText, CutsAPrefixAtTheEndOfACharacter) {
  EXPECT_EQ(utf8Prefix("caf\xc3\xa9", 4), "caf");
  EXPECT_EQ(utf8Prefix("caf\xc3\xa9", 5), "caf\xc3\xa9");
  EXPECT_EQ(utf8Prefix("\xf0\x9f\x98\x80!", 3), "");
  EXPECT_EQ(utf8Prefix("abc", 10), "abc");
}

// Some word processors gave a document the path of its file as its title: no title, whatever
// the format that gives it.
TEST(DocumentText, TakesNoFilePathForATitle) {
  const struct {
    const char* title;
    bool path;
  } cases[] = {
      {"c:\\daten\\briefe\\x.doc", true},
      {"C:\\WINWORD\\BRIEF.DOC", true},
      {"  d:/letters/roof.doc", true},
      {"\\\\server\\share\\letter.doc", true},
      {"c:\\", true},
      {"Letter to the mill trust", false},
      {"Re: C:\\DATA", false},
      {"x.doc", false},
      {"c:", false},
      {"1:\\x", false},
      {"Note: read first", false},
      {"\\ a lone backslash", false},
      {"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    EXPECT_EQ(isFilePath(c.title), c.path);
    DocumentText text;
    text.setTitle(c.title);
    EXPECT_EQ(text.properties().title, c.path ? "" : c.title);
  }
}

}  // namespace
}  // namespace kolp
