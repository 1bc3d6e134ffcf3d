/*
 * Tests how a scanned directory becomes a DOS directory listing, from the single line up to the
 * bytes of DIRLIST. The first tests check the line builders and the sort alone. Later ones fill a
 * ScannedDirectory by hand and pass it to listingLines, which gives the lines unsorted, or to
 * dirlistBytes, which gives them sorted with line ends and a Ctrl-Z. The last group runs the other
 * way: DIRLIST bytes are read into EarlierAliases, finished, and then handed to a new listing, so
 * that names keep the aliases they had. Expected lines are written out in full, so a column moved
 * by one blank fails a test.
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

// The size is right-aligned to end in column 21, and the date and time follow in fields of fixed
// width: the month and hour are filled with a blank, the day and minute with a zero. Hours run on
// the 12-hour clock, so 0:01 gives 12:01a and 12:59 gives 12:59p. A directory shows <DIR> even
// when its size is 4096. A size of more than eight digits keeps one blank before it and pushes the
// rest right: 4294967296 has ten digits and moves the date by two columns.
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
  for (const auto& c : cases) EXPECT_EQ(entryLine(c.entry), c.line);
}

// The file count is right-aligned in nine columns and the free bytes in ten. Numbers too wide for
// their field are printed whole with a blank still before them, as 250123456789 shows.
TEST(Listing, WritesTheHeaderAndSummaryLinesAsDosDoes) {
  EXPECT_EQ(volumeLine(), " Volume in drive C has no label");
  // The root's single slash becomes the backslash after the drive, so the line ends in one
  // backslash and not two.
  EXPECT_EQ(directoryLine("/"), " Directory of  C:\\");
  EXPECT_EQ(directoryLine("/home/ann/Letters 2024"), " Directory of  C:\\home\\ann\\Letters 2024");
  EXPECT_EQ(summaryLine(13, 35840), "       13 File(s)     35840 bytes free");
  EXPECT_EQ(summaryLine(6, 15360), "        6 File(s)     15360 bytes free");
  EXPECT_EQ(summaryLine(2, 0), "        2 File(s)         0 bytes free");
  EXPECT_EQ(summaryLine(15, 250123456789), "       15 File(s) 250123456789 bytes free");
  // However many entries, the summary line begins with two blanks, so it is not counted.
  EXPECT_EQ(summaryLine(123456789012, 1).substr(0, 14), "  123456789012");
}

// A path may hold bytes that would end the line early or look like another entry, so each such
// byte becomes one question mark.
TEST(Listing, KeepsControlBytesAndLongPathsOutOfTheDirectoryLine) {
  EXPECT_EQ(directoryLine("/tmp/a\r\nMEMO     TXT\tx"), " Directory of  C:\\tmp\\a??MEMO     TXT?x");
  // A letter of two UTF-8 bytes gives one question mark, not two.
  EXPECT_EQ(directoryLine("/home/j\xc3\xb6rg/caf\xc3\xa9"), " Directory of  C:\\home\\j?rg\\caf?");
  // This path has 10 + 100 + 8 = 118 characters, over the 64 that the line allows after "C:". The
  // line then shows a backslash and three dots, which take 4, and has 60 characters left for the
  // rest, ending with the path's own end, the part that tells directories apart.
  const std::string deep = "/home/ann/" + std::string(100, 'x') + "/reports";
  const std::string line = directoryLine(deep);
  EXPECT_EQ(line.size(), std::string(" Directory of  C:").size() + 64);
  EXPECT_EQ(line.substr(0, 21), " Directory of  C:\\...");
  EXPECT_EQ(line.substr(line.size() - 12), "xxxx\\reports");
}

// Folding to capitals, not to small letters, decides where the signs between the two alphabets go:
// "[" and "_" have codes above "Z" but below "a", so they must come after ZULU. Bytes compare as
// unsigned, which puts \xc4 last; as signed values it would come first. The sort must be stable:
// beta, BETA and Beta are equal once folded and stay in the order they were given.
TEST(Listing, SortsWholeLinesWithLettersFoldedToCapitalsAndKeepsEqualLinesInOrder) {
  std::vector<std::string> lines = {"beta", "Alpha", "BETA", "_under", "~tilde", "ZULU",
                                    "\xc4high", "alpha", "10", " blank", "", "[bracket", "Beta"};
  sortLikeDosSort(lines);
  const std::vector<std::string> expected = {"",      " blank", "10",     "Alpha",    "alpha",
                                             "beta",  "BETA",   "Beta",   "ZULU",     "[bracket",
                                             "_under", "~tilde", "\xc4high"};
  EXPECT_EQ(lines, expected);
}

// A plain file entry. The default stamp is the "2-10-89   9:05a" that ends many of the expected
// lines below, so changing it breaks those tests.
HostEntry file(std::string name, std::uint64_t size, EntryStamp stamp = {1989, 2, 10, 9, 5}) {
  return {std::move(name), HostEntry::Kind::file, size, stamp};
}

ScannedDirectory sampleDirectory() {
  ScannedDirectory d;
  d.path = "/home/ann/docs";
  d.selfStamp = {2024, 3, 1, 8, 30};
  d.parentStamp = {2023, 12, 24, 18, 0};
  d.bytesFree = 73728;
  // The entries are out of order on purpose. MEMO.TXT and memo.txt compete for one DOS name, and
  // two entries must not be listed at all: .profile, which begins with a dot, and print-queue,
  // which is neither a file nor a directory.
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

// The host entries come in bytewise order of their own names, so capitals go before small letters:
// README stands before cost+tax.dat. For the same reason MEMO.TXT is met first and keeps its name,
// while memo.txt gets MEMO~1. DIRLIST is listed with size 0 and the directory's own stamp. The
// summary counts 7 of the 9 entries plus the two dots and DIRLIST, which makes 10.
TEST(Listing, ListsTheEntriesInTheOrderOfTheDirectoryCommandBeforeSorting) {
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

// The header and summary lines are sorted with the rest, as the DOS filter knows no headings. The
// empty lines come first, then the summary, whose second character is a blank, then " Directory"
// and " Volume". The Ctrl-Z follows the last line end and has no line end of its own.
TEST(Listing, WritesDirlistSortedAsCrLfLinesEndedByCtrlZ) {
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

// Stamps left at their defaults print as 1-01-80 12:00a. The root gets a ".." line too, so the
// count is 3 with no host entry at all.
TEST(Listing, ListsAnEmptyDirectoryWithItsTwoDotEntriesAndDirlist) {
  ScannedDirectory d;
  d.path = "/";
  d.bytesFree = 1024;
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

// A name that fits 8 + 3 is merely put in capitals, whatever its letter case. Otherwise the alias
// takes up to six characters of the name, then ~1, then up to three characters after the last dot:
// blanks are dropped and "[" becomes "_", so plan[1].wri gives PLAN_1~1 WRI. The name dirlist fits
// the form but still gets an alias, because the listing's own DIRLIST line holds that name.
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
    // Four lines of heading and blanks, the two dots, DIRLIST, the entry and the summary make
    // nine. The test must stop here on any other count, since index 6 is read below.
    ASSERT_EQ(lines.size(), 9u) << c.host;
    // With DIRLIST taken out, the entry is at index 6 whichever of the two was listed first. The
    // entry's own line cannot be removed by mistake, as its date is 2-10-89.
    lines.erase(std::remove(lines.begin(), lines.end(), "DIRLIST             0   1-01-80  12:00a"),
                lines.end());
    EXPECT_EQ(lines[6].substr(0, 12), c.columns) << c.host;
  }
}

struct LongNameCase {
  std::vector<HostEntry> entries;
  // Serves the failure message alone; it is left empty where the name is a long run of one letter.
  const char* host;
  std::string line;  // the line the host name is listed on
};

// The bar after each line makes trailing blanks and empty lines visible in a failure message.
std::string joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& line : lines) out += line + "|";
  return out;
}

// The long name follows the time when the entry is listed by an alias, and is left off in three
// cases: when the name holds control characters, which would break the line, when the size has
// more than eight digits and shifts the columns, and when the line would grow too long. Trailing
// blanks of a name are kept, as they are part of it.
TEST(Listing, GivesTheLongNameOnTheLineOfEveryAliasAndOfNoOtherName) {
  // The columns up to the blank after the time take 40 characters, so 214 more give a line of 254,
  // the longest that still carries its name. One more "n" and the name is left off.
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
    EXPECT_NE(std::find(lines.begin(), lines.end(), c.line), lines.end()) << c.host << "\n" << joined(lines);
  }
}

// DIRLIST is made without holding its lines one by one; it must still be exactly the lines of
// the listing sorted as the DOS sort filter sorts them.
TEST(Listing, WritesDirlistAsTheListingsLinesInTheOrderOfTheDosSort) {
  ScannedDirectory d = sampleDirectory();
  // These names begin with signs that sort on both sides of the letters, and several collide:
  // Zeta.txt and ZETA.TXT meet the sample's zeta.txt, and dirlist meets DIRLIST. A shortcut in
  // dirlistBytes that orders by anything less than the whole folded line would show here.
  for (const char* name : {"!bang", "{brace}", "~tilde", "0zero.txt", "_under", "a", "A.B", "zz.zzz",
                           "Zeta.txt", "ZETA.TXT", "x y.doc", "DIRLIST.TXT", "dirlist", "@at", "`tick"}) {
    d.entries.add(file(name, 3));
  }
  // Eleven digits widen the size field, so this line has its date out of the usual columns and
  // carries no long name.
  d.entries.add(file("huge file.img", 98765432109));
  d.entries.add({"sub dir", HostEntry::Kind::directory, 0, {2020, 5, 6, 7, 8}});
  auto lines = listingLines(d);
  sortLikeDosSort(lines);
  std::string expected;
  for (const auto& line : lines) expected += line + "\r\n";
  expected += '\x1a';
  EXPECT_EQ(dirlistBytes(d), expected);
}

// The alias an earlier listing gave each name, as "NAME.EXT" ("" for none).
std::vector<std::string> earlierAliasesOf(const EarlierAliases& earlier, std::vector<std::string_view> names) {
  // aliasesOf is given the names in bytewise order and answers in that order, so the result
  // follows the sorted names and not the order the caller wrote them in.
  std::sort(names.begin(), names.end());
  std::vector<std::string> out;
  for (const DosColumns& c : earlier.aliasesOf(names)) out.push_back(c == noDosColumns ? "" : dosNameIn(c).text());
  return out;
}

EarlierAliases readWhole(std::string_view bytes) {
  EarlierAliases earlier;
  // The bytes may come in any number of read calls. An unended last line cannot be known to be
  // whole until finish, so finish must come before the aliases are asked for.
  earlier.read(bytes);
  earlier.finish();
  return earlier;
}

// Only a line in exactly the form kolpent writes tells which file an alias was.
TEST(Listing, TakesTheEarlierAliasesOnlyFromLinesThatCarryTheirLongNames) {
  const std::string line1 = "REPORT~1 TXT     1024   4-22-88  10:00a report number 0.txt";
  const std::string line2 = "REPORT~2 TXT     1024   4-22-88  10:00a report number 1.txt";
  const std::string dosMade = " Volume in drive C has no label\r\nREPORT~3 TXT     1024   4-22-88  10:00a\r\n"
                              "MEMO     TXT       12   4-22-88  10:00a\r\n        2 File(s)   1234 bytes free\r\n";
  // With its 40 characters of columns and a name of 215 this line has 255, one more than the
  // longest line that carries a name.
  const std::string tooLong = "LONGNN~1 TXT     1024   4-22-88  10:00a long" + std::string(211, 'n');
  const std::string tooLongName = "long" + std::string(211, 'n');
  // In bytewise order.
  const std::vector<std::string_view> names = {tooLongName, "memo.txt", "report number 0.txt", "report number 1.txt"};
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<std::string> aliases;  // of the names in bytewise order
  };
  // Each expected list follows the order of names above: the too long name, memo.txt, then reports
  // 0 and 1. A Ctrl-Z ends the text and also the line it cuts, so line1 still counts there and
  // line2 after it does not. A second blank after the time belongs to the name, which then matches
  // no file. The bytes with a NUL are built with their length, 7, as the string would otherwise
  // end at once.
  const Case cases[] = {
      {"a listing kolpent wrote", line1 + "\r\n" + line2 + "\r\n\x1a", {"", "", "REPORT~1.TXT", "REPORT~2.TXT"}},
      {"a listing made by DOS", dosMade + "\x1a", {"", "", "", ""}},
      {"line feeds alone, a CR alone, no end at all", line1 + "\n" + line2 + "\r",
       {"", "", "REPORT~1.TXT", "REPORT~2.TXT"}},
      {"the last line without its line end", line1 + "\r\n" + line2, {"", "", "REPORT~1.TXT", "REPORT~2.TXT"}},
      {"what follows the Ctrl-Z", line1 + "\r\n\x1a" + line2 + "\r\n", {"", "", "REPORT~1.TXT", ""}},
      {"a line cut at the Ctrl-Z", line1 + "\x1a" + "\r\n", {"", "", "REPORT~1.TXT", ""}},
      {"other text after the time", "REPORT~1 TXT     1024   4-22-88  10:00a  report number 0.txt\r\n"
                                    "REPORT~2 TXT     1024   4-22-88  10:00a (report number 1.txt)\r\n",
       {"", "", "", ""}},
      {"an alias that is not one of the name's", "MEMO~1   TXT     1024   4-22-88  10:00a report number 0.txt\r\n",
       {"", "", "", ""}},
      {"an alias in small letters", "report~1 txt     1024   4-22-88  10:00a report number 0.txt\r\n",
       {"", "", "", ""}},
      {"a line longer than the program reads as one", tooLong + "\r\n" + line2 + "\r\n", {"", "", "", "REPORT~2.TXT"}},
      {"a line beyond the longest read whole, then a good one", std::string(100000, 'x') + "\r\n" + line1,
       {"", "", "REPORT~1.TXT", ""}},
      {"bytes that are no listing at all", std::string("\0\xff\x80\r\r\n\n", 7) + line2, {"", "", "", "REPORT~2.TXT"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(earlierAliasesOf(readWhole(c.bytes), names), c.aliases) << c.what;
    // Read in pieces as they come, a byte at a time.
    EarlierAliases pieces;
    // Every CR LF pair and every column is split between calls here, so the reader has to carry
    // its state from one call to the next.
    for (char b : c.bytes) pieces.read(std::string_view(&b, 1));
    pieces.finish();
    EXPECT_EQ(earlierAliasesOf(pieces, names), c.aliases) << c.what << ", a byte at a time";
  }
}

// Two lines that give one name two aliases, or one alias two names, do not tell which file an
// older printout meant: neither is kept. A line given twice is given once.
TEST(Listing, KeepsNoEarlierAliasThatTwoLinesGiveDifferently) {
  // The alias must be given as its full 12 columns, blanks included, or the size and date after it
  // would not stand where the reader expects them.
  const auto line = [](const char* alias, const char* name) {
    return std::string(alias) + "     1024   4-22-88  10:00a " + name + "\r\n";
  };
  const EarlierAliases earlier = readWhole(
      line("REPORT~1 TXT", "report a.txt") + line("REPORT~1 TXT", "report b.txt") +  // one alias, two names
      line("REPORT~3 TXT", "report c.txt") + line("REPORT~4 TXT", "report c.txt") +  // one name, two aliases
      line("REPORT~5 TXT", "report d.txt") + line("REPORT~5 TXT", "report d.txt") +  // the same line twice
      line("REPORT~6 TXT", "report e.txt"));
  EXPECT_EQ(earlierAliasesOf(earlier, {"report a.txt", "report b.txt", "report c.txt", "report d.txt", "report e.txt"}),
            (std::vector<std::string>{"", "", "", "REPORT~5.TXT", "REPORT~6.TXT"}));
  // Size counts the pairs that were kept: reports d and e. The line given twice counts once, and
  // the pairs in conflict are gone, not just hidden.
  EXPECT_EQ(earlier.size(), 2u);
}

// The columns 1 to 12 of each line of the listing that shows one of the sizes, in the order of
// the sizes: each entry is told by a size of its own, also where no long name is shown.
std::vector<std::string> columnsBySize(const ScannedDirectory& d, const EarlierAliases& earlier,
                                       const std::vector<std::uint64_t>& sizes) {
  const std::vector<std::string> lines = listingLines(d, earlier);
  std::vector<std::string> out;
  for (std::uint64_t size : sizes) {
    // A blank on both sides keeps a size from matching inside a longer one, such as 10 in 100.
    std::string field(1, ' ');
    field.append(std::to_string(size)).push_back(' ');
    for (const std::string& l : lines) {
      // The bound holds the match to the size column, well before the long name at offset 40, and
      // it also turns away npos, which is larger. A size found on no line adds nothing, so the
      // result comes out shorter and the comparison fails.
      if (l.find(field) < 24) out.push_back(l.substr(0, 12));
    }
  }
  return out;
}

// A listing made after an earlier one gives each name the alias it had there; the names new to
// the directory get new ones, and the DIRLIST the earlier listing was written as reads back so.
TEST(Listing, GivesEachNameTheAliasTheEarlierListingGaveIt) {
  ScannedDirectory before;
  for (const char* name : {"report number 0.txt", "report number 1.txt", "report number 2.txt"}) {
    before.entries.add(file(name, 10));
  }
  const EarlierAliases earlier = readWhole(dirlistBytes(before));
  // The three aliases survive the trip through the DIRLIST bytes. The lines of the dots and
  // DIRLIST carry no long name and are not counted.
  ASSERT_EQ(earlier.size(), 3u);

  ScannedDirectory after;
  after.entries = {file("report number 00.txt", 100), file("report number 1.txt", 101),
                   file("report number 2.txt", 102), file("report one.txt", 103),
                   // A file too large for its long name to show: the program finds it by the rule
                   // alone, so it keeps the rule's alias, REPORT~1, which no other name keeps then.
                   file("report big.txt", 123456789)};
  // This is the bytewise order of the names: big, number 00, number 1, number 2, one. Numbered
  // without an earlier listing, they therefore run straight from ~1 to ~5.
  const std::vector<std::uint64_t> sizes = {123456789, 100, 101, 102, 103};
  // Numbers 1 and 2 keep ~2 and ~3 from the earlier listing. The old holder of ~1, number 0, is
  // gone, and the big file takes ~1 by the rule. The new names 00 and one get the next free
  // numbers, ~4 and ~5.
  EXPECT_EQ(columnsBySize(after, earlier, sizes),
            (std::vector<std::string>{"REPORT~1 TXT", "REPORT~4 TXT", "REPORT~2 TXT", "REPORT~3 TXT", "REPORT~5 TXT"}));
  // Without the earlier listing the names are numbered anew.
  EXPECT_EQ(columnsBySize(after, EarlierAliases(), sizes),
            (std::vector<std::string>{"REPORT~1 TXT", "REPORT~2 TXT", "REPORT~3 TXT", "REPORT~4 TXT", "REPORT~5 TXT"}));
  // The bytes are those of the lines, sorted, whatever aliases the lines have.
  auto lines = listingLines(after, earlier);
  sortLikeDosSort(lines);
  std::string expected;
  for (const auto& l : lines) expected += l + "\r\n";
  EXPECT_EQ(dirlistBytes(after, earlier), expected + "\x1a");
}

}  // namespace
}  // namespace kolp
