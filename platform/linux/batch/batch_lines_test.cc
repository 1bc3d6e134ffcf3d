/*
 * Checks the exact wording of the count line and of the start of an error line, with and without a
 * label, and which bytes of a label are replaced. Each label goes through shownText alone and then
 * through countLine, so a count line that took its label unfiltered would fail too.
 */
#include "platform/linux/batch/batch_lines.h"

#include <gtest/gtest.h>

namespace kolp {
namespace {

TEST(BatchLines, NameTheDirectoryOfTheRunWhenItHasALabel) {
  EXPECT_EQ(countLine("", 29, 17), "29 directory file lines processed, 17 files indexed");
  EXPECT_EQ(countLine("tree/a", 0, 0), "tree/a: 0 directory file lines processed, 0 files indexed");
  EXPECT_EQ(countLine("big", 300000, 40000), "big: 300000 directory file lines processed, 40000 files indexed");
  EXPECT_EQ(errorLineStart("kolp", ""), "kolp: ");
  EXPECT_EQ(errorLineStart("kolpent", "-drafts"), "kolpent: -drafts: ");
}

TEST(BatchLines, ShowNoControlCharacterOfALabel) {
  struct Case {
    std::string label;
    std::string shown;
  };
  // The CSI literal is split after \x9b because a hex escape takes in every hex digit that
  // follows, here the 3 and the 1.
  const Case cases[] = {
      {"letters/1986", "letters/1986"},
      {"two\nlines", "two?lines"},
      {"tab\there", "tab?here"},
      {"\x1b[2Jcleared", "?[2Jcleared"},
      {"bell\a", "bell?"},
      {"del\x7f", "del?"},
      {"c1 \xc2\x9b" "31m", "c1 ?31m"},                 // CSI written in UTF-8
      {"r\xc3\xa9union caf\xc3\xa9", "r\xc3\xa9union caf\xc3\xa9"},  // accented letters stay
      {"no break\xc2\xa0space", "no break\xc2\xa0space"},
      {"cut \xc2", "cut \xc2"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(shownText(c.label), c.shown) << c.label;
    EXPECT_EQ(countLine(c.label, 1, 1), c.shown + ": 1 directory file lines processed, 1 files indexed");
  }
}

}  // namespace
}  // namespace kolp
