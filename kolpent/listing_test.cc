/*
 * Checks the text that a directory becomes, from single lines up to the finished bytes of DIRLIST,
 * by comparing exact strings. The first tests call the line builders and the sort by themselves.
 * The later ones fill a ScannedDirectory and pass it through listingLines or dirlistBytes, so that
 * choice of entries, aliases, order and layout are tested together. A shared sample directory
 * feeds three of these, and its stamps, sizes and names reappear literally in the expected lines,
 * so a change to the sample means changing those lines too. The last test holds dirlistBytes
 * against listingLines followed by sortLikeDosSort, which ties the two ways of making the listing
 * together.
 */
#include "kolpent/listing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace kolp {
namespace {

struct EntryCase {
  ListedEntry entry;
  const char* line;
};

// Sizes end in column 21 while they have at most eight digits; the ten digits of 4294967296 keep
// one blank before them and push the date two columns right. Hour 0 shows as 12 with an a and hour
// 12 as 12 with a p, so 0:01 gives 12:01a. Years show their last two digits, 2000 as 00. The 4096
// given for BINB must not appear, since <DIR> takes its place.
TEST(Listing, LaysOutEntriesInTheColumnsOfTheDosDirectoryCommand) {
  // Lines as real DOS printed them, and the entries they show.
  const EntryCase cases[] = {
      {{{"LINK", "EXE"}, false, 43988, {1986, 7, 7, 12, 0}}, "LINK     EXE    43988   7-07-86  12:00p"},
      {{{"DEBUG", "EXE"}, false, 15647, {1986, 11, 26, 22, 24}}, "DEBUG    EXE    15647  11-26-86  10:24p"},
      {{{"HDISK", "ASM"}, false, 5238, {1987, 3, 27, 0, 1}}, "HDISK    ASM     5238   3-27-87  12:01a"},
      {{{"TF", "COM"}, false, 40, {1980, 1, 3, 23, 57}}, "TF       COM       40   1-03-80  11:57p"},
      {{{"DBASE", "OVL"}, false, 147456, {1984, 6, 26, 17, 36}}, "DBASE    OVL   147456   6-26-84   5:36p"},
      {{{"STORY", ""}, false, 1148, {1986, 12, 24, 11, 11}}, "STORY            1148  12-24-86  11:11a"},
      {{{"QUICK-OR", "DER"}, false, 1021, {1989, 5, 4, 16, 23}}, "QUICK-OR DER     1021   5-04-89   4:23p"},
      {{{".", ""}, true, 0, {2023, 7, 15, 9, 23}}, ".            <DIR>      7-15-23   9:23a"},
      {{{"..", ""}, true, 0, {2023, 7, 15, 9, 23}}, "..           <DIR>      7-15-23   9:23a"},
      {{{"BINB", ""}, true, 4096, {1980, 1, 1, 0, 11}}, "BINB         <DIR>      1-01-80  12:11a"},
      // Linux dates and sizes DOS never met.
      {{{"EMPTY", "TXT"}, false, 0, {2000, 1, 1, 12, 59}}, "EMPTY    TXT        0   1-01-00  12:59p"},
      {{{"OLD", ""}, false, 7, {1970, 10, 9, 1, 5}}, "OLD                 7  10-09-70   1:05a"},
      {{{"QUARTE~1", "TXT"}, false, 99999999, {2024, 12, 31, 23, 59}}, "QUARTE~1 TXT 99999999  12-31-24  11:59p"},
      {{{"DISK", "IMG"}, false, 4294967296, {2024, 2, 29, 6, 0}}, "DISK     IMG 4294967296   2-29-24   6:00a"},
  };
  // None of the cases sets longName, so a line has to end right after the a or p of its time,
  // without a trailing blank.
  for (const auto& c : cases) EXPECT_EQ(entryLine(c.entry), c.line);
}

TEST(Listing, WritesTheHeaderAndSummaryLinesAsDosDoes) {
  EXPECT_EQ(volumeLine(), " Volume in drive C has no label");
  EXPECT_EQ(directoryLine("/"), " Directory of  C:\\");
  EXPECT_EQ(directoryLine("/home/ann/Letters 2024"), " Directory of  C:\\home\\ann\\Letters 2024");
  // The count is filled up to nine columns, and the free bytes to nine after one blank. A longer
  // number such as 250123456789 keeps that one blank and lengthens the line.
  EXPECT_EQ(summaryLine(13, 35840), "       13 File(s)     35840 bytes free");
  EXPECT_EQ(summaryLine(6, 15360), "        6 File(s)     15360 bytes free");
  EXPECT_EQ(summaryLine(2, 0), "        2 File(s)         0 bytes free");
  EXPECT_EQ(summaryLine(15, 250123456789), "       15 File(s) 250123456789 bytes free");
  // However many entries, the summary line begins with two blanks, so it is not counted.
  EXPECT_EQ(summaryLine(123456789012, 1).substr(0, 14), "  123456789012");
}

TEST(Listing, KeepsControlBytesAndLongPathsOutOfTheDirectoryLine) {
  // CR, LF and tab each become one question mark; a raw CR LF here would split the header and let
  // a directory's name pass for an entry line.
  EXPECT_EQ(directoryLine("/tmp/a\r\nMEMO     TXT\tx"), " Directory of  C:\\tmp\\a??MEMO     TXT?x");
  // The two UTF-8 bytes of an accented letter give one question mark together, not two.
  EXPECT_EQ(directoryLine("/home/j\xc3\xb6rg/caf\xc3\xa9"), " Directory of  C:\\home\\j?rg\\caf?");
  // This path has 10 + 100 + 8 = 118 characters, well over the 64 that may follow the drive.
  const std::string deep = "/home/ann/" + std::string(100, 'x') + "/reports";
  const std::string line = directoryLine(deep);
  EXPECT_EQ(line.size(), std::string(" Directory of  C:").size() + 64);
  // The 17 characters up to the drive's colon and the four of the cut mark make 21. Those four
  // count towards the 64, which leaves 60 for the end of the path.
  EXPECT_EQ(line.substr(0, 21), " Directory of  C:\\...");
  EXPECT_EQ(line.substr(line.size() - 12), "xxxx\\reports");
}

TEST(Listing, SortsWholeLinesWithLettersFoldedToCapitalsAndKeepsEqualLinesInOrder) {
  std::vector<std::string> lines = {"beta", "Alpha", "BETA", "_under", "~tilde", "ZULU",
                                    "\xc4high", "alpha", "10", " blank", "", "[bracket", "Beta"};
  sortLikeDosSort(lines);
  // Folding to capitals is what puts [ and _ after ZULU: folded to small letters, they would come
  // before Alpha. The byte C4 comes last only if bytes compare as unsigned. The three spellings of
  // beta compare equal and stay in their input order: beta, BETA, Beta.
  const std::vector<std::string> expected = {"",      " blank", "10",     "Alpha",    "alpha",
                                             "beta",  "BETA",   "Beta",   "ZULU",     "[bracket",
                                             "_under", "~tilde", "\xc4high"};
  EXPECT_EQ(lines, expected);
}

// The default stamp prints as 2-10-89 and 9:05a, the text that the expected lines below repeat.
HostEntry file(std::string name, std::uint64_t size, EntryStamp stamp = {1989, 2, 10, 9, 5}) {
  return {std::move(name), HostEntry::Kind::file, size, stamp};
}

ScannedDirectory sampleDirectory() {
  ScannedDirectory d;
  d.path = "/home/ann/docs";
  d.selfStamp = {2024, 3, 1, 8, 30};
  d.parentStamp = {2023, 12, 24, 18, 0};
  d.bytesFree = 73728;
  d.entries = {
      file("zeta.txt", 120),
      file("Quarterly report.final.txt", 5382, {2024, 1, 11, 0, 15}),
      {"letters", HostEntry::Kind::directory, 4096, {2024, 2, 2, 14, 2}},
      file("MEMO.TXT", 535),
      file("memo.txt", 307),
      file(".profile", 10),
      {"print-queue", HostEntry::Kind::other, 0, {}},
      file("README", 2048),
      file("cost+tax.dat", 64),
  };
  return d;
}

TEST(Listing, ListsTheEntriesInTheOrderOfTheDirectoryCommandBeforeSorting) {
  // Before sorting, the entries follow the byte order of their host names, capitals ahead of small
  // letters, so README precedes cost+tax.dat. DIRLIST has size 0 and the directory's own stamp,
  // like the single dot.
  const std::vector<std::string> expected = {
      "",
      " Volume in drive C has no label",
      " Directory of  C:\\home\\ann\\docs",
      "",
      ".            <DIR>      3-01-24   8:30a",
      "..           <DIR>     12-24-23   6:00p",
      "DIRLIST             0   3-01-24   8:30a",
      "MEMO     TXT      535   2-10-89   9:05a",
      "QUARTE~1 TXT     5382   1-11-24  12:15a Quarterly report.final.txt",
      "README           2048   2-10-89   9:05a",
      "COST_T~1 DAT       64   2-10-89   9:05a cost+tax.dat",
      "LETTERS      <DIR>      2-02-24   2:02p",
      "MEMO~1   TXT      307   2-10-89   9:05a memo.txt",
      "ZETA     TXT      120   2-10-89   9:05a",
      "       10 File(s)     73728 bytes free",
  };
  EXPECT_EQ(listingLines(sampleDirectory()), expected);
}

TEST(Listing, WritesDirlistSortedAsCrLfLinesEndedByCtrlZ) {
  // The leading blanks bring the summary and both headers above the entries, behind the two empty
  // lines. Ctrl-Z follows the last CR LF and has no line end of its own.
  const std::string expected =
      "\r\n"
      "\r\n"
      "       10 File(s)     73728 bytes free\r\n"
      " Directory of  C:\\home\\ann\\docs\r\n"
      " Volume in drive C has no label\r\n"
      ".            <DIR>      3-01-24   8:30a\r\n"
      "..           <DIR>     12-24-23   6:00p\r\n"
      "COST_T~1 DAT       64   2-10-89   9:05a cost+tax.dat\r\n"
      "DIRLIST             0   3-01-24   8:30a\r\n"
      "LETTERS      <DIR>      2-02-24   2:02p\r\n"
      "MEMO     TXT      535   2-10-89   9:05a\r\n"
      "MEMO~1   TXT      307   2-10-89   9:05a memo.txt\r\n"
      "QUARTE~1 TXT     5382   1-11-24  12:15a Quarterly report.final.txt\r\n"
      "README           2048   2-10-89   9:05a\r\n"
      "ZETA     TXT      120   2-10-89   9:05a\r\n"
      "\x1a";
  EXPECT_EQ(dirlistBytes(sampleDirectory()), expected);
}

TEST(Listing, ListsAnEmptyDirectoryWithItsTwoDotEntriesAndDirlist) {
  ScannedDirectory d;
  d.path = "/";
  d.bytesFree = 1024;
  // The count of 3 is the two dot entries and DIRLIST. The unset stamps show the defaults of
  // EntryStamp, midnight on 1-01-80.
  EXPECT_EQ(dirlistBytes(d),
            "\r\n"
            "\r\n"
            "        3 File(s)      1024 bytes free\r\n"
            " Directory of  C:\\\r\n"
            " Volume in drive C has no label\r\n"
            ".            <DIR>      1-01-80  12:00a\r\n"
            "..           <DIR>      1-01-80  12:00a\r\n"
            "DIRLIST             0   1-01-80  12:00a\r\n"
            "\x1a");
}

struct ListedNameCase {
  const char* host;
  const char* columns;  // columns 1 to 12 of its line
};

// The name dirlist gets an alias because DIRLIST itself is taken by the listing's own entry.
TEST(Listing, ShowsEveryKindOfLinuxNameInTheEightAndThreeColumns) {
  const ListedNameCase cases[] = {
      {"letter.doc", "LETTER   DOC"},
      {"Budget.Xls", "BUDGET   XLS"},
      {"NOTES", "NOTES       "},
      {"A.B", "A        B  "},
      {"Minutes of the meeting.txt", "MINUTE~1 TXT"},
      {"backup.2024.tar.gz", "BACKUP~1 GZ "},
      {"draft.", "DRAFT~1     "},
      {"plan[1].wri", "PLAN_1~1 WRI"},
      {"two words", "TWOWOR~1    "},
      {"notes.markdown", "NOTES~1  MAR"},
      {"dirlist", "DIRLIS~1    "},
  };
  for (const auto& c : cases) {
    ScannedDirectory d;
    d.entries = {file(c.host, 1)};
    auto lines = listingLines(d);
    // Four header lines, two dot entries, DIRLIST, the tested entry and the summary make nine.
    // ASSERT ends the test on another count, before lines[6] is read.
    ASSERT_EQ(lines.size(), 9u) << c.host;
    // DIRLIST may stand before or after the tested entry, depending on the name. With it removed,
    // the entry is at index 6 in either case. The entry's 1989 stamp keeps its line from matching
    // the one removed.
    lines.erase(std::remove(lines.begin(), lines.end(), "DIRLIST             0   1-01-80  12:00a"),
                lines.end());
    EXPECT_EQ(lines[6].substr(0, 12), c.columns) << c.host;
  }
}

struct LongNameCase {
  std::vector<HostEntry> entries;
  const char* host;
  std::string line;  // the line the host name is listed on
};

// The bar after each line makes trailing blanks visible in a failure message.
std::string joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& line : lines) out += line + "|";
  return out;
}

// The long name is given whole from column 41 or left out. It is missing where the name holds a
// tab or a line break, and where a nine-digit size such as 123456789 pushes the time past column
// 39. A trailing blank in the name is kept.
TEST(Listing, GivesTheLongNameOnTheLineOfEveryAliasAndOfNoOtherName) {
  // With 40 columns before it, a name of 214 bytes makes a line of 254, the longest that still
  // shows it; one more n and the line ends after the time.
  const std::string longest(214, 'n');
  const LongNameCase cases[] = {
      {{file("memo.txt", 5)}, "memo.txt", "MEMO     TXT        5   2-10-89   9:05a"},
      {{file("Budget.Xls", 5)}, "Budget.Xls", "BUDGET   XLS        5   2-10-89   9:05a"},
      {{file("MEMO.TXT", 5), file("memo.txt", 7)}, "memo.txt",
       "MEMO~1   TXT        7   2-10-89   9:05a memo.txt"},
      {{file("Quarterly report.final.txt", 5)}, "Quarterly report.final.txt",
       "QUARTE~1 TXT        5   2-10-89   9:05a Quarterly report.final.txt"},
      {{file("r\xc3\xa9union caf\xc3\xa9.txt", 5)}, "r\xc3\xa9union caf\xc3\xa9.txt",
       "REUNIO~1 TXT        5   2-10-89   9:05a r\xc3\xa9union caf\xc3\xa9.txt"},
      {{file("holiday.dates", 5)}, "holiday.dates", "HOLIDA~1 DAT        5   2-10-89   9:05a holiday.dates"},
      {{file("trailing blank.txt ", 5)}, "trailing blank.txt ",
       "TRAILI~1 TXT        5   2-10-89   9:05a trailing blank.txt "},
      {{{"Old Reports", HostEntry::Kind::directory, 0, {2024, 2, 2, 14, 2}}}, "Old Reports",
       "OLDREP~1     <DIR>      2-02-24   2:02p Old Reports"},
      {{file("tab\there.txt", 5)}, "tab\there.txt", "TAB_HE~1 TXT        5   2-10-89   9:05a"},
      {{file("two\r\nlines.txt", 5)}, "two\r\nlines.txt", "TWO__L~1 TXT        5   2-10-89   9:05a"},
      {{file("disk image.img", 123456789)}, "disk image.img", "DISKIM~1 IMG 123456789   2-10-89   9:05a"},
      {{file(longest, 5)}, "", "NNNNNN~1            5   2-10-89   9:05a " + longest},
      {{file(longest + "n", 5)}, "", "NNNNNN~1            5   2-10-89   9:05a"},
  };
  for (const auto& c : cases) {
    ScannedDirectory d;
    for (const HostEntry& e : c.entries) d.entries.add(e);
    const auto lines = listingLines(d);
    // Whole lines are compared, so a long name that should be absent fails the case as well. The
    // position in the listing is not checked.
    EXPECT_NE(std::find(lines.begin(), lines.end(), c.line), lines.end()) << c.host << "\n" << joined(lines);
  }
}

// DIRLIST is made without holding its lines one by one; it must still be exactly the lines of
// the listing sorted as the DOS sort filter sorts them.
TEST(Listing, WritesDirlistAsTheListingsLinesInTheOrderOfTheDosSort) {
  ScannedDirectory d = sampleDirectory();
  // These first characters lie on both sides of the letters in byte order, and several names
  // differ from others in letter case alone or lie close to DIRLIST, where an order taken from
  // host names and one taken from finished lines can part.
  for (const char* name : {"!bang", "{brace}", "~tilde", "0zero.txt", "_under", "a", "A.B", "zz.zzz",
                           "Zeta.txt", "ZETA.TXT", "x y.doc", "DIRLIST.TXT", "dirlist", "@at", "`tick"}) {
    d.entries.add(file(name, 3));
  }
  // Eleven digits widen the size column, so this line's later columns are shifted against the
  // others.
  d.entries.add(file("huge file.img", 98765432109));
  d.entries.add({"sub dir", HostEntry::Kind::directory, 0, {2020, 5, 6, 7, 8}});
  auto lines = listingLines(d);
  sortLikeDosSort(lines);
  std::string expected;
  for (const auto& line : lines) expected += line + "\r\n";
  expected += '\x1a';
  EXPECT_EQ(dirlistBytes(d), expected);
}

}  // namespace
}  // namespace kolp
