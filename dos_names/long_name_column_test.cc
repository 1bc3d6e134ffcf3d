/*
 * Checks how a long host name is added to a directory line and read back from it. The writer
 * appends the name, reads the line with the reader and cuts it back if the same name does not come
 * out, so most tests run both functions together. The rest feed the reader lines that are nearly
 * right. Everything depends on fixed columns, so the blanks inside the line literals matter.
 */
#include "dos_names/long_name_column.h"

#include <gtest/gtest.h>

#include <string>

namespace kolp {
namespace {

// This is 39 characters long. The blank that addLongName puts in falls in column 40 and the name
// starts in column 41.
const std::string aliasLine = "QUARTE~1 TXT     5382   1-11-24  12:15a";
const std::string quarterly = "Quarterly report.final.txt";

TEST(LongNameColumn, AddsTheHostNameInColumnFortyOneOfAStandardLine) {
  std::string line = aliasLine;
  addLongName(line, quarterly);
  EXPECT_EQ(line, "QUARTE~1 TXT     5382   1-11-24  12:15a Quarterly report.final.txt");
  EXPECT_EQ(line.find("Quarterly"), longNameColumn - 1);
  EXPECT_EQ(longNameOnLine(line), quarterly);

  // <DIR> and three blanks fill the same eight columns as a size. The entry has no extension, so
  // columns 10 to 12 are blank, which agrees with a host name without a dot.
  std::string directory = "OLDREP~1     <DIR>      7-15-23   9:23a";
  addLongName(directory, "Old Reports");
  EXPECT_EQ(longNameOnLine(directory), "Old Reports");
}

struct KeptCase {
  const char* what;
  std::string line;
  std::string hostName;
  std::string expected;
};

TEST(LongNameColumn, LeavesTheLineAsItIsWhereTheNameCannotBeReadBackWhole) {
  // 254 - 41 + 1 gives 214 bytes, the room from column 41 to the end of the longest whole line.
  // With no dot in it, the name has an alias with an empty extension.
  const std::string longest(longestWholeLine - longNameColumn + 1, 'q');
  const std::string longestAlias = "QQQQQQ~1    " + std::string("     9999   1-11-24  12:15a");
  // In the first case the ninth digit lands in column 22, where a blank is required, so the line
  // is not in standard form. The names with control characters are refused before the alias is
  // compared. The last name makes a line of 255 characters, one over the limit.
  const KeptCase cases[] = {
      {"a size of nine digits moves the time", "DISK~1   IMG 123456789   2-29-24   6:00a", "disk image.img",
       "DISK~1   IMG 123456789   2-29-24   6:00a"},
      {"a line feed in the name", aliasLine, "Quarterly\nreport.final.txt", aliasLine},
      {"a carriage return", aliasLine, "Quarterly report\r.final.txt", aliasLine},
      {"a tab", aliasLine, "Quarterly\treport.final.txt", aliasLine},
      {"the Ctrl-Z", aliasLine, "Quarterly report\x1a.final.txt", aliasLine},
      {"a delete", aliasLine, "Quarterly report\x7f.final.txt", aliasLine},
      {"a name the alias is not made from", aliasLine, "Minutes.txt", aliasLine},
      {"one byte too long", longestAlias, longest + "q", longestAlias},
  };
  for (const auto& c : cases) {
    std::string line = c.line;
    // The name is appended first and cut off again when the reading fails, so an unchanged line
    // here means that the cut restored the exact old length.
    addLongName(line, c.hostName);
    EXPECT_EQ(line, c.expected) << c.what;
  }
  // The longest name that fits makes a line of 254 characters, which the program reads whole.
  std::string line = longestAlias;
  addLongName(line, longest);
  EXPECT_EQ(line.size(), longestWholeLine);
  EXPECT_EQ(longNameOnLine(line), longest);
}

TEST(LongNameColumn, KeepsBlanksBytesAboveAsciiAndListingTextInTheNameAsTheyStand) {
  // An alias drops blanks and replaces bytes it cannot spell, but the long name must come back
  // byte for byte. The last name looks like a listing line itself; it is read correctly because
  // the reader goes by column and does not search for a date or time.
  const struct {
    std::string alias;
    std::string hostName;
  } cases[] = {
      {"MEMO~1   TXT", " memo.txt"},
      {"MEMO~1   TXT", "memo.txt  "},
      {"MEMO~1   TXT", "m e m o.txt"},
      {"REUNIO~1 TXT", "r\xc3\xa9union caf\xc3\xa9.txt"},
      {"CAF_~1   TXT", "caf\xe9.txt"},
      {"MEMOTX~1 TXT", "MEMO     TXT      535   2-10-89   9:05a.txt"},
  };
  for (const auto& c : cases) {
    std::string line = c.alias + "      535   2-10-89   9:05a";
    addLongName(line, c.hostName);
    // The 40 columns before the name plus its full length show that blanks at either end were not
    // trimmed.
    EXPECT_EQ(line.size(), longNameColumn - 1 + c.hostName.size()) << c.hostName;
    EXPECT_EQ(longNameOnLine(line), c.hostName) << c.hostName;
  }
}

// Listings made by DOS, and lines written by hand, never carry a long name.
TEST(LongNameColumn, ReadsALongNameOnlyInExactlyTheFormKolpentWrites) {
  // Most of these lines differ from a good one in a single place: nothing after column 40, no
  // blank in column 40, a gap inside the size, other separators, a dot in column 9 or no size at
  // all. In two, the columns are right but the text is a note: MEMO has no "~" and number, and the
  // other note does not yield the basis QUARTE.
  for (const char* line : {
           "QUARTE~1 TXT     5382   1-11-24  12:15a",
           "QUARTE~1 TXT     5382   1-11-24  12:15a ",
           "QUARTE~1 TXT     5382   1-11-24  12:15aQuarterly report.final.txt",
           "QUARTE~1 TXT     5382   1-11-24  12:15p-Quarterly report.final.txt",
           "QUARTE~1 TXT     5382   1-11-24  12:15x Quarterly report.final.txt",
           "QUARTE~1 TXT     53 2   1-11-24  12:15a Quarterly report.final.txt",
           "QUARTE~1 TXT     5382   1/11/24  12:15a Quarterly report.final.txt",
           "QUARTE~1 TXT     5382  01-11-2024 12:15a Quarterly report.final.txt",
           "QUARTE~1 TXT     5382   1-11-24  12.15a Quarterly report.final.txt",
           "QUARTE~1 TXT         5,382  01-11-24  12:15a Quarterly report.final.txt",
           "QUARTE~1.TXT     5382   1-11-24  12:15a Quarterly report.final.txt",
           "QUARTE~1 TXT             1-11-24  12:15a Quarterly report.final.txt",
           "MEMO     TXT      535   2-10-89   9:05a my own note",
           "QUARTE~1 TXT     5382   1-11-24  12:15a the copy for Ann",
           "MEMO~1   TXT      535   2-10-89   9:05a memo\t.txt",
           "",
           "MEMO",
       }) {
    EXPECT_EQ(longNameOnLine(line), std::nullopt) << line;
  }
  // A single digit at the right edge of the size columns is enough, and "p" is taken as well as
  // "a".
  EXPECT_EQ(longNameOnLine("QUARTE~1 TXT        0  12-31-99   1:00p Quarterly report.final.txt"), quarterly);
}

}  // namespace
}  // namespace kolp
