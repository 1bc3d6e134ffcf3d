// The lines of a Word document's text, from its characters as the reader hands them over: the
// text between marks, each mark with what its paragraph is.
#include "platform/linux/formats/word_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kolp {
namespace {

using Lines = std::vector<std::string>;

constexpr ParagraphPlace inCell{true, false};
constexpr ParagraphPlace rowEnd{true, true};

// Characters as they come: text up to each control character, which takes the paragraph's
// place that follows it as `|` (a cell's paragraph) or `#` (the row's end mark).
Lines linesOf(std::string_view characters) {
  DocumentText text;
  WordLines lines(text);
  std::string run;
  for (std::size_t i = 0; i < characters.size(); ++i) {
    const char c = characters[i];
    if (static_cast<unsigned char>(c) >= 0x20) {
      run += c;
      continue;
    }
    lines.text(run);
    run.clear();
    ParagraphPlace place;
    if (i + 1 < characters.size() && (characters[i + 1] == '|' || characters[i + 1] == '#')) {
      place = characters[++i] == '|' ? inCell : rowEnd;
    }
    lines.control(static_cast<char32_t>(c), place);
  }
  lines.text(run);
  lines.end();
  return text.lines();
}

TEST(WordLines, MakesALineOfEachParagraphAndEachRow) {
  const struct {
    const char* what;
    std::string characters;
    Lines lines;
  } cases[] = {
      {"paragraphs, an empty one among them", "one\rtwo\r\rthree\r", {"one", "two", "", "three"}},
      {"the last paragraph without its mark", "one\rtwo", {"one", "two"}},
      {"a line break and a tab", "Subject:\tRoof\vsecond line\r", {"Subject: Roof", "second line"}},
      {"a page break in a paragraph, and one on its own", "one\ftwo\r\f\rthree\r", {"one", "two", "", "three"}},
      {"a non-breaking and an optional hyphen", "Anne\x1eMarie re\x1f""pairs\r", {"Anne-Marie repairs"}},
      {"anchors of a picture, a note and a comment", "Roof\x01 repairs\x02\x05\x08\r", {"Roof repairs"}},
      {"a row of two cells", "From\x07|To\x07|\x07#after\r", {"From\tTo", "after"}},
      {"cells of two paragraphs, and an empty cell",
       "From:\r|the clerk\x07|\x07|To\x07|\x07#", {"From: the clerk\t\tTo"}},
      {"two rows", "a\x07|b\x07|\x07#c\x07|d\x07|\x07#", {"a\tb", "c\td"}},
      {"a line break in a cell", "one\v|two\x07|\x07#", {"one two"}},
      // A table whose paragraph properties could not be read: its cells make one line, ended
      // by the next paragraph.
      {"cells without their properties", "a\x07" "b\x07\x07" "after\r", {"a\tb\t", "after"}},
      {"a row left open at the end", "a\x07|b", {"a\tb"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(linesOf(c.characters), c.lines);
  }
}

// A field is its begin mark, its code, its separator, its result and its end mark; a field
// without a separator is all code. Fields nest, in code and in result.
TEST(WordLines, KeepsAFieldsResultAndLeavesOutItsCode) {
  const struct {
    const char* what;
    std::string characters;
    Lines lines;
  } cases[] = {
      {"a link", "See \x13 HYPERLINK \"https://example.org/\" \x14the site\x15 now\r", {"See the site now"}},
      {"a field without a result", "Page\x13 PAGE \x15 one\r", {"Page one"}},
      {"a field in a field's code", "A\x13 IF \x13 PAGE \x14" "1\x15 = 1 \"x\" \x14yes\x15!\r", {"Ayes!"}},
      {"a field in a field's result", "A\x13 REF \x14r\x13 PAGE \x14" "2\x15s\x15!\r", {"Ar2s!"}},
      {"marks of a tab and a hyphen in a code", "A\x13 X\t\x1e \x14" "b\x15\r", {"Ab"}},
      {"an end without a begin", "a\x15" "b\x14" "c\r", {"abc"}},
      {"a code never ended", "a\x13 PAGE \rb\r", {"a", ""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(linesOf(c.characters), c.lines);
  }
}

}  // namespace
}  // namespace kolp
