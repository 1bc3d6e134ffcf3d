#include "indexer/listing_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "testing/fixtures.h"
#include "testing/index_pass_harness.h"
#include "runtime/end/program_end.h"

namespace kolp {
namespace {

const std::string blankRow(screenColumns, ' ');

// The head takes up to 8 characters and the tail up to 3, each cut from the same field without
// regard to the other. MEMO therefore gives MEMO and EMO, and in a nine-character field G and H
// land on both sides of the dot. Real entries fill 12 columns, where the two parts cannot meet.
TEST(IndexPass, BuildsTheCandidateNameFromTheFirstEightAndLastThreeOfTheNameField) {
  const struct {
    const char* field;
    const char* name;
  } cases[] = {
      {"LETTER   DOC", "LETTER  .DOC"},  // column 9 dropped, blanks kept
      {"ABCDEFGHIJKL", "ABCDEFGH.JKL"},
      {"README      ", "README  .   "},  // no extension
      {"ABCDEFGHI", "ABCDEFGH.GHI"},     // short fields overlap
      {"MEMO", "MEMO.EMO"},
      {"AB", "AB.AB"},
      {"X", "X.X"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(candidateNameOf(c.field), Text(c.name)) << c.field;
  }
}

TEST(IndexPass, WritesTheCatalogOfThreeDocumentsByteForByte) {
  IndexPassHarness h;
  // Text from before the pass must be gone afterwards: the row loop below expects blanks
  // everywhere but in rows 3, 5 and 7, which holds only if the pass clears the screen first.
  h.console.printText("left over from the dialogue");
  h.disk.put("DIRLIST",
             "\r\n"
             " Volume in drive A has no label\r\n"
             " Directory of  A:\\\r\n"
             "\r\n"
             "BUDGET   DOC     2816   4-20-88   9:14a\r\n"
             "LETTER   DOC     1408   4-21-88   4:02p\r\n"
             "NOTES    TXT      512   4-22-88   8:30a\r\n"
             "        3 File(s)    301056 bytes free\r\n"
             "\x1a");
  h.disk.put("BUDGET.DOC", "MEMORANDUM\r\nSUBJECT: PROPOSED BUDGET FOR THE SPRING TERM\r\n\x1a");
  h.disk.put("LETTER.DOC", "..Reply to the landlord about the lease\r\nDear Sir,\r\n\x1a");
  // The subject is empty, yet the document still gets a catalog line ending in the colon and still
  // counts as the third file indexed.
  h.disk.put("NOTES.TXT", "Things to do. Subject:\r\n\x1a");

  h.runPass();

  const std::string catalog =
      " \r\n"
      " \r\n"
      "   FILE IDENTIFICATION LIST / IN FILE ORDER, As of 04-22-1988      Page  1\r\n"
      " \r\n"
      "BUDGET  .DOC:PROPOSED BUDGET FOR THE SPRING TERM\r\n"
      "LETTER  .DOC:Reply to the landlord about the lease\r\n"
      "NOTES   .TXT:\r\n";
  EXPECT_TRUE(h.catalogIs(catalog));
  // Thirteen bytes reach just past the first word of the header: two lines of blank, CR and LF,
  // then three blanks and FILE.
  EXPECT_EQ(h.disk.contents("CATALOG")->substr(0, 13),
            "\x20\x0d\x0a\x20\x0d\x0a\x20\x20\x20\x46\x49\x4c\x45");
  // The catalog text is 202 bytes long, and the file on disk is filled out to whole blocks of 128,
  // here two.
  EXPECT_EQ(h.disk.contents("CATALOG")->size(), 256u);

  for (int row = 1; row <= screenRows; ++row) {
    SCOPED_TRACE(row);
    if (row == 3) {
      EXPECT_EQ(h.row(row), screenRow(20, "FILE IDENTIFICATION INDEX PROGRAM"));
    } else if (row == 5) {
      EXPECT_EQ(h.row(row), screenRow(20, "  7 Directory File Lines Processed"));
    } else if (row == 7) {
      EXPECT_EQ(h.row(row), screenRow(28, "  3 Files Indexed"));
    } else {
      EXPECT_EQ(h.row(row), blankRow);
    }
  }
  EXPECT_EQ(h.console.frame().at(3, 20).attribute, 0x07);
  // Four lines above the entries plus three entries make 7; the line with the file total begins
  // with two blanks and is left out.
  EXPECT_EQ(h.state.linesProcessed, 7.0f);
  EXPECT_EQ(h.state.filesIndexed, 3);
}

TEST(IndexPass, DrawsItsScreenInTheColoursChosen) {
  IndexPassHarness h;
  h.state.colorAnswer = "YES";
  h.disk.put("DIRLIST", "\r\n\x1a");
  h.runPass();
  // Yellow on blue everywhere, the border light blue.
  EXPECT_EQ(h.console.frame().at(3, 20).attribute, 0x1e);
  // The last cell of the screen is checked as well as the title, so colours set only where text is
  // printed would not pass. In 0x1e the high digit 1 is the blue background and the low digit 14
  // the yellow foreground.
  EXPECT_EQ(h.console.frame().at(25, 80).attribute, 0x1e);
  EXPECT_EQ(h.console.border(), 9);
  EXPECT_EQ(h.row(5), screenRow(20, "  1 Directory File Lines Processed"));
}

struct ListingCase {
  const char* what;
  std::string line;
  // What linesProcessed must be after a listing of this one line: 1, or 0 for a summary line.
  float counted;
  std::string entry;  // the catalog line it gives, empty for none
};

// A line can be skipped uncounted, counted but not probed, or counted and probed. A single blank
// is counted because the summary test needs two. The tab is neither a blank nor a dot, so that
// line goes on to the probe, and the name with the tab in it opens nothing.
TEST(IndexPass, CountsAndPassesOverEachKindOfListingLine) {
  const ListingCase cases[] = {
      {"a header line", " Volume in drive A has no label", 1, ""},
      {"an empty line", "", 1, ""},
      {"the directory itself", ".            <DIR>      7-15-23   9:23a", 1, ""},
      {"its parent", "..           <DIR>      7-15-23   9:23a", 1, ""},
      {"one blank", " ", 1, ""},
      {"the summary line", "       10 File(s)     73728 bytes free", 0, ""},
      {"two blanks and a name", "  STORY", 0, ""},
      {"a seven-letter name alone", "MEMOFIL", 1, "MEMOFIL.FIL:found"},
      {"a name without extension", "STORY            1148  12-24-86  11:11a", 1, "STORY   .   :found"},
      {"a one-character line", "X", 1, "X.X:found"},
      {"a tab in front of a name", "\tSTORY           1148  12-24-86  11:11a", 1, ""},
      {"a name in small letters", "notes    txt      100   4-22-88  10:00a", 1, "notes   .txt:found"},
  };
  for (const ListingCase& c : cases) {
    SCOPED_TRACE(c.what);
    IndexPassHarness h;
    h.disk.put("DIRLIST", c.line + "\r\n\x1a");
    // All four documents exist in every case, so a line that wrongly led to one of them, such as
    // the two blanks before STORY, would show up as an extra catalog entry.
    for (const char* name : {"MEMOFIL.FIL", "STORY", "X.X", "notes.txt"}) {
      h.disk.put(name, "Subject: found\r\n\x1a");
    }
    h.runPass();
    EXPECT_EQ(h.state.linesProcessed, c.counted);
    EXPECT_EQ(h.row(5), c.counted > 0 ? screenRow(20, "  1 Directory File Lines Processed") : blankRow);
    EXPECT_TRUE(h.catalogIs(pageHeader(1) + (c.entry.empty() ? "" : c.entry + "\r\n")));
  }
}

// Blocks are 128 bytes. With 126 letters CR LF ends the block exactly and nothing follows. With
// 125 the text is 127 bytes, and the one filler byte is read as a further line, which is empty but
// counted. A Ctrl-Z in that last place ends the file there, so the count stays at 1.
TEST(IndexPass, CountsTheEmptyLineThatTheLastBlockFillerMakes) {
  struct {
    const char* what;
    std::string listing;
    float counted;
  } cases[] = {
      {"a listing of one whole block", std::string(126, 'X') + "\r\n", 1},
      {"a listing one byte short of it", std::string(125, 'X') + "\r\n", 2},
      {"a listing closed by a Ctrl-Z", std::string(125, 'X') + "\r\n\x1a", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    IndexPassHarness h;
    h.disk.put("DIRLIST", c.listing);
    h.runPass();
    EXPECT_EQ(h.state.linesProcessed, c.counted);
  }
}

// The end test comes before the first read, so the line counter is never drawn, while the page
// header is already written when the loop starts.
TEST(IndexPass, AnEmptyListingShowsNoCountAndLeavesOnlyTheFirstPageHeader) {
  IndexPassHarness h;
  h.disk.put("DIRLIST", "");
  h.runPass();
  EXPECT_TRUE(h.catalogIs(pageHeader(1)));
  EXPECT_EQ(h.row(5), blankRow);
  EXPECT_EQ(h.row(7), blankRow);
  EXPECT_EQ(h.state.linesProcessed, 0.0f);
}

// The count field is three columns wide. A fourth digit does not fit, so the number is printed in
// full behind a percent sign, which pushes the words after it two columns to the right.
TEST(IndexPass, ShowsALineCountOfFourDigitsInTheOverflowForm) {
  IndexPassHarness h;
  std::string listing;
  for (int i = 0; i < 1000; ++i) listing += "\r\n";
  h.disk.put("DIRLIST", listing + "\x1a");
  h.runPass();
  EXPECT_EQ(h.state.linesProcessed, 1000.0f);
  EXPECT_EQ(h.row(5), screenRow(20, "%1000 Directory File Lines Processed"));
}

TEST(IndexPass, CatalogsARealDirectoryListing) {
  IndexPassHarness h;
  h.disk.put("DIRLIST", withCrLf(fixture("listings/SIG1235.DIR")));
  h.disk.put("STORY", fixture("pc-documents/KPMOVCPM.DOC"));
  h.disk.put("QUICK-OR.DER", fixture("pc-documents/CONSRC.DOC"));
  h.disk.put("READ.ME", fixture("pc-documents/MDCS.TUT"));
  for (const char* program : {"FILEMAN.COM", "GETYN.COM", "GO.BAT", "PRINTMAN.COM", "TYPEMAN.COM",
                              "WORDS.EXE", "WORKUTIL.BAT"}) {
    // Each program holds a subject line, so one that slipped through the extension test would be
    // seen in the catalog.
    h.disk.put(program, "Subject: a program\r\n\x1a");
  }
  h.disk.putDirectory("REFENCE.DIR");
  h.runPass();
  // The volume and directory lines of this listing start in column 1: they are counted, and
  // the names made of them lead to no file.
  EXPECT_TRUE(h.catalogIs(pageHeader(1) +
                          "QUICK-OR.DER:File CONSRC.DOC Source code documentation for ATS confidence\r\n"
                          "READ    .ME :\r\n"
                          "STORY   .   :Making MOVCPM work on a Kaypro 1\r\n"));
  // 21 lines above the summary, and the empty line of the filler of the last block.
  EXPECT_EQ(h.state.linesProcessed, 22.0f);
  EXPECT_EQ(h.row(7), screenRow(28, "  3 Files Indexed"));
}

TEST(IndexPass, PassesOverTheDirectoriesOfARealListing) {
  IndexPassHarness h;
  h.disk.put("DIRLIST", withCrLf(fixture("listings/TOOLS330.DIR")));
  for (const char* directory : {"BIN", "BINB", "C4BIN", "C4CV", "C4DEMO", "C4INC", "C4LIB", "C4START",
                                "C4WIN", "MASM4"}) {
    // These names carry no extension from the excluded table, so it is the failed probe that keeps
    // them out of the catalog.
    h.disk.putDirectory(directory);
  }
  h.disk.put("Z.TXT", fixture("pc-documents/FANLED.DOC"));
  h.runPass();
  EXPECT_TRUE(h.catalogIs(pageHeader(1) + "Z       .TXT:.14 Jul 85... (see end of file for update info)\r\n"));
  EXPECT_EQ(h.state.linesProcessed, 20.0f);
}

TEST(IndexPass, EndsWithoutTouchingAnOldCatalogWhenTheListingIsMissing) {
  IndexPassHarness h;
  h.disk.put("CATALOG", "an old catalog");
  // DIRLIST is opened at step 2180, ahead of the catalog's creation at 2190. Swapping those two
  // would lose the old catalog whenever the listing is missing.
  EXPECT_EQ(h.runPassToError(), std::make_pair(53, 2180));
  EXPECT_EQ(h.disk.contents("CATALOG"), "an old catalog");
  EXPECT_TRUE(h.disk.created().empty());
}

TEST(IndexPass, EndsWhenTheCatalogCannotBeCreated) {
  const std::pair<FileFailure, int> cases[] = {{FileFailure::cannotCreate, 67},
                                               {FileFailure::writeProtected, 70}};
  for (const auto& [failure, code] : cases) {
    SCOPED_TRACE(code);
    IndexPassHarness h;
    h.disk.put("DIRLIST", "MEMO     TXT\r\n\x1a");
    h.disk.failCreate("CATALOG", failure);
    EXPECT_EQ(h.runPassToError(), std::make_pair(code, 2190));
    // The catalog is created before the first listing line is read, so no line can have been
    // counted yet.
    EXPECT_EQ(h.state.linesProcessed, 0.0f);
  }
}

// Block numbers start at 0, so the fault lies in the second block. A line of 200 letters crosses
// byte 128 and fails while being read. A line of 126 letters with its CR LF stops exactly at 128,
// so the next block is first needed by the end test.
TEST(IndexPass, NamesTheStepThatMetADiskFaultInTheListing) {
  struct {
    const char* what;
    std::string listing;
    StepNumber step;
  } cases[] = {
      {"a line that runs on into the faulty block", std::string(200, 'A') + "\r\n\x1a", 2210},
      {"the end test after a line that ends the first block",
       std::string(126, 'A') + "\r\nB\r\n\x1a", 2200},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    IndexPassHarness h;
    h.disk.put("DIRLIST", c.listing);
    h.disk.failRead("DIRLIST", 1, FileFailure::mediaError);
    EXPECT_EQ(h.runPassToError(), std::make_pair(72, c.step));
  }
}

// A line as kolpent writes it for a name listed under an alias: the long name from column 41.
std::string aliasEntry(const std::string& name, const std::string& extension, const std::string& longName) {
  // The entry and this one blank must fill 40 columns together, or the long name would not start
  // in column 41.
  return fileEntry(name, extension) + " " + longName;
}

// The listing was made before MeMO.txt came: the name rule would now give MeMO.txt the alias
// MEMO~1, and move the others up by one.
TEST(IndexPass, OpensTheEntryALinesLongNameGivesAndNoOther) {
  IndexPassHarness h;
  h.disk.put("DIRLIST", fileEntry("MEMO", "TXT") + "\r\n" + aliasEntry("MEMO~1", "TXT", "MeMo.TxT") + "\r\n" +
                            aliasEntry("MEMO~2", "TXT", "Memo.txt") + "\r\n" +
                            aliasEntry("MEMO~3", "TXT", "memo.txt") + "\r\n" +
                            aliasEntry("MEMO~4", "TXT", "mEmo.txt") + "\r\n\x1a");
  h.disk.put("MEMO.TXT", "Subject: capitals\r\n\x1a");
  h.disk.put("MeMo.TxT", "Subject: dup one\r\n\x1a");
  h.disk.put("Memo.txt", "Subject: dup two\r\n\x1a");
  h.disk.put("memo.txt", "Subject: small letters\r\n\x1a");
  // No listing line gives this name, so its subject must not appear in the catalog, whatever alias
  // the file would get today.
  h.disk.put("MeMO.txt", "Subject: SECRET new file\r\n\x1a");
  // mEmo.txt was listed, and has gone since: its line is passed over, though its alias now
  // belongs to another file.
  h.runPass();
  EXPECT_TRUE(h.catalogIs(pageHeader(1) +
                          "MEMO    .TXT:capitals\r\n"
                          "MEMO~1  .TXT:dup one\r\n"
                          "MEMO~2  .TXT:dup two\r\n"
                          "MEMO~3  .TXT:small letters\r\n"));
  // The line for mEmo.txt is counted before its probe fails, hence five lines but four entries.
  EXPECT_EQ(h.state.linesProcessed, 5.0f);
}

// A long name counts only in exactly the form kolpent writes it; any other text after the
// time, or a long name the alias is not made from, leaves the line as the program always read
// it: the name in columns 1 to 12 is the file.
TEST(IndexPass, ReadsLinesWithOtherTextAfterTheTimeAsItAlwaysHas) {
  const struct {
    const char* what;
    std::string line;
    const char* entry;
  } cases[] = {
      {"a note after the time", fileEntry("NOTES", "TXT") + "  my own note", "NOTES   .TXT:notes"},
      {"a note after the alias", fileEntry("QUARTE~1", "TXT") + " the copy for Ann",
       "QUARTE~1.TXT:quarterly"},
      {"a long name of another alias", fileEntry("QUARTE~1", "TXT") + " Minutes.txt", "QUARTE~1.TXT:quarterly"},
      {"a long name after a time written otherwise", "QUARTE~1 TXT     1024   4-22-88  10.00a Minutes of May.txt",
       "QUARTE~1.TXT:quarterly"},
      {"an alias alone, as a listing made by hand gives it", fileEntry("QUARTE~1", "TXT"), "QUARTE~1.TXT:quarterly"},
      {"the long name itself", aliasEntry("MINUTE~1", "TXT", "Minutes of May.txt"), "MINUTE~1.TXT:minutes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    IndexPassHarness h;
    h.disk.put("DIRLIST", c.line + "\r\n\x1a");
    h.disk.put("NOTES.TXT", "Subject: notes\r\n\x1a");
    h.disk.put("Quarterly report.txt", "Subject: quarterly\r\n\x1a");
    // This file would be opened, and give a wrong description, if the pass accepted a long name
    // that does not belong to the alias QUARTE~1.
    h.disk.put("Minutes.txt", "Subject: other minutes\r\n\x1a");
    h.disk.put("Minutes of May.txt", "Subject: minutes\r\n\x1a");
    h.runPass();
    EXPECT_TRUE(h.catalogIs(pageHeader(1) + c.entry + "\r\n"));
  }
}

// The longest line kolpent writes, 254 characters, is read as one line, and its long name
// whole; a line of 255 is cut there by the line read, and gives no long name.
TEST(IndexPass, ReadsTheLongestLongNameWholeAndNoneFromACutLine) {
  // Forty columns come before the long name, so 214 letters make a line of 254 characters, and one
  // letter more makes 255.
  const std::string longest(214, 'n');
  IndexPassHarness h;
  h.disk.put("DIRLIST", aliasEntry("NNNNNN~1", "", longest) + "\r\n" + aliasEntry("NNNNNN~2", "", longest + "n") +
                            "\r\n\x1a");
  h.disk.put(longest, "Subject: the longest\r\n\x1a");
  h.disk.put(longest + "n", "Subject: one too long\r\n\x1a");
  h.disk.put(longest + "nn", "Subject: another\r\n\x1a");
  h.runPass();
  // The cut line's name field leads, by the name rule, to the second of the three names; the
  // 255th character's line end comes as one more, empty, line.
  EXPECT_TRUE(h.catalogIs(pageHeader(1) + "NNNNNN~1.   :the longest\r\n" + "NNNNNN~2.   :one too long\r\n"));
  EXPECT_EQ(h.state.linesProcessed, 3.0f);
}

// Listings made by DOS give no long name on any line, so the pass reads them as it always did.
TEST(IndexPass, FindsNoLongNameInListingsMadeByDos) {
  for (const char* listing : {"listings/SIG1235.DIR", "listings/TOOLS330.DIR", "listings/DOS320.DIR",
                              "listings/PKZIP090.DIR", "listings/DOS600.DIR"}) {
    SCOPED_TRACE(listing);
    std::string text = fixture(listing);
    int named = 0;
    for (std::size_t start = 0; start < text.size();) {
      // Without a line feed after the last line, find gives npos; the minimum turns that into the
      // end of the text, and the next start then lies past it and ends the loop.
      std::size_t end = std::min(text.find('\n', start), text.size());
      const Text line(std::string_view(text).substr(start, end - start));
      if (std::optional<ListedFile> probed = probedNameOf(line)) {
        EXPECT_EQ(probed->hostEntry, "") << line.bytes();
        EXPECT_EQ(probed->candidateName, candidateNameOf(leftOf(line, 12))) << line.bytes();
        ++named;
      }
      start = end + 1;
    }
    // Guards against a hollow pass: if no line named a file, the comparisons in the loop would
    // never run.
    EXPECT_GT(named, 5);
  }
}

TEST(IndexPass, CatalogsAListingOfALaterDosAsItAlwaysHas) {
  IndexPassHarness h;
  h.disk.put("DIRLIST", withCrLf(fixture("listings/DOS600.DIR")));
  h.disk.put("DBLSPACE.INI", "..the compressed drive's settings\r\n\x1a");
  h.disk.put("DBLSPACE.000", "Subject: the compressed drive\r\n\x1a");
  // SYS is not in the table of excluded extensions, so the extension alone would not keep this
  // file out; it has no subject line to catalog.
  h.disk.put("IO.SYS", "MZ");
  h.runPass();
  EXPECT_TRUE(h.catalogIs(pageHeader(1) +
                          "DBLSPACE.INI:the compressed drive's settings\r\n"
                          "DBLSPACE.000:the compressed drive\r\n"));
}

TEST(IndexPass, TellsTheEntriesTheDirectoryCommandWritesFromOtherLines) {
  const struct {
    const char* line;
    bool entry;
  } cases[] = {
      {"LINK     EXE    43988   7-07-86  12:00p", true},
      {"DBLSPACE 000 131474432 10-03-23  12:26p", true},
      {"QUICK-OR DER     1021   5-04-89   4:23p", true},
      {"STORY            1148  12-24-86  11:11a", true},  // no extension
      {"README   DOC      535   2-10-89", true},           // no time
      {"QUARTE~1 TXT     5382   1-11-24  12:15a Quarterly report.final.txt", true},
      {"LETTERS      <DIR>      7-15-23   9:23a", true},
      {".            <DIR>      7-15-23   9:23a", true},
      {"..           <DIR>      7-15-23   9:23a", true},
      {"MEMO     TXT", true},  // a line written by hand, the name field alone
      {"01/02/2020  10:00 AM               120 memo.txt", false},
      {"01/02/97  10:00a       <DIR>          .", false},
      {"-rw-r--r-- 1 ann ann 120 Jan  2 10:00 memo.txt", false},
      {"total 8", false},
      {"memo.txt", false},
      {"COMMAND.COM", false},  // a bare listing
      {"./memo.txt", false},
      {"MY FILE  TXT", false},   // a blank inside the name
      {"MEMO     T T", false},   // and inside the extension
      {"MEMO     TXTX", false},  // an extension of four
      {"MEMO    XTXT", false},   // no blank in column 9
      {"\tMEMO    TXT", false},
      {"Volume in drive A has no label", false},
      {" Volume in drive A has no label", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(isEntryLine(c.line), c.entry) << '"' << c.line << '"';
  for (const char* frame : {"", " Volume in drive A has no label", " Directory of  A:\\",
                            "        6 File(s)     15360 bytes free", "File not found"}) {
    EXPECT_TRUE(isListingFrameLine(frame)) << '"' << frame << '"';
  }
  for (const char* other : {"total 8", "File not found.", "A>DIR C: /A"}) {
    EXPECT_FALSE(isListingFrameLine(other)) << '"' << other << '"';
  }
}

// A listing the directory command made is understood, also where it holds lines of other
// kinds (a prompt, header lines that lost their blank), and so is one of an empty directory:
// nothing but the lines around the entries, or no line at all.
TEST(IndexPass, UnderstandsTheListingsOfTheDirectoryCommandAndOfAnEmptyDirectory) {
  std::vector<std::pair<std::string, std::string>> listings;
  for (const char* name : {"DOS320.DIR", "DOS600.DIR", "PKZIP090.DIR", "SIG1235.DIR", "TOOLS330.DIR"}) {
    listings.emplace_back(name, withCrLf(fixture(std::string("listings/") + name)) + "\x1a");
  }
  listings.emplace_back("an empty directory", "\r\n Volume in drive A has no label\r\n Directory of  A:\\\r\n"
                                              "\r\nFile not found\r\n\x1a");
  listings.emplace_back("an empty subdirectory",
                        "\r\n Volume in drive C has no label\r\n Directory of  C:\\EMPTY\r\n\r\n"
                        ".            <DIR>      7-15-23   9:23a\r\n"
                        "..           <DIR>      7-15-23   9:23a\r\n"
                        "        2 File(s)   6086656 bytes free\r\n\x1a");
  listings.emplace_back("no line", "\x1a");
  for (const auto& [what, listing] : listings) {
    IndexPassHarness h;
    h.disk.put("DIRLIST", listing);
    h.runPass();
    EXPECT_FALSE(h.state.noListingLineUnderstood) << what;
  }
}

// Another system's listing: no line is an entry as the directory command writes it. The pass
// notes it and writes the catalog as it always has: no name of such a line opens a file.
TEST(IndexPass, UnderstandsNoLineOfAnotherSystemsListingAndWritesTheCatalogAsEver) {
  const std::pair<const char*, std::string> listings[] = {
      {"Windows' dir",
       " Volume in drive C is OS\r\n Volume Serial Number is 5739-B1B5\r\n\r\n"
       " Directory of C:\\Users\\ann\\letters\r\n\r\n"
       "04/22/1988  10:15 AM    <DIR>          .\r\n"
       "04/22/1988  10:15 AM    <DIR>          ..\r\n"
       "04/22/1988  10:15 AM                52 memo.txt\r\n"
       "               1 File(s)             52 bytes\r\n"
       "               2 Dir(s)  100,000,000,000 bytes free\r\n"},
      {"ls -l", "total 4\n-rw-r--r-- 1 ann ann 52 Apr 22  1988 memo.txt\n"},
      {"a bare listing", "LETTER.DOC\r\n"},
      {"find", "./memo.txt\n"},
  };
  for (const auto& [what, listing] : listings) {
    IndexPassHarness h;
    h.disk.put("DIRLIST", listing + "\x1a");
    h.disk.put("memo.txt", "Subject: a memo\r\n\x1a");
    h.disk.put("LETTER.DOC", "Subject: a letter\r\n\x1a");
    h.runPass();
    EXPECT_TRUE(h.state.noListingLineUnderstood) << what;
    EXPECT_TRUE(h.catalogIs(pageHeader(1))) << what;
  }
  // A bare name that fills the name field makes a name that opens its file: the catalog is
  // not empty, and nothing is said.
  IndexPassHarness h;
  h.disk.put("DIRLIST", "MEMO.TXT\r\n\x1a");
  h.disk.put("MEMO.TXT", "Subject: a memo\r\n\x1a");
  h.runPass();
  EXPECT_TRUE(h.catalogIs(pageHeader(1) + "MEMO.TXT.TXT:a memo\r\n"));
  EXPECT_FALSE(h.state.noListingLineUnderstood);
}

// A host that has asked the program to end (on Linux, a SIGTERM) before the pass began.
class EndingKeyboard : public Keyboard {
 public:
  std::optional<PcKey> pollKey() override { return std::nullopt; }
  std::optional<PcKey> waitKey() override { return std::nullopt; }
  // No key and no break is reported, so the end can come only from endRequested.
  bool takeBreak() override { return false; }
  bool endRequested() override { return true; }
};

TEST(IndexPass, EndsAsABreakWhenTheHostAsksTheProgramToEnd) {
  IndexPassHarness h;
  EndingKeyboard keyboard;
  Console console(h.display, keyboard);
  // Only the console is replaced; files, trap and clock remain the harness's, so the pass reads
  // the DIRLIST put on the harness's disk.
  Runtime rt{console, h.files, h.trap, h.clock};
  h.disk.put("DIRLIST", "\r\n\r\n\r\n\x1a");
  try {
    runIndexPass(h.state, rt);
    ADD_FAILURE() << "the pass went on";
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.kind, EndKind::breakEnd);
  }
  // The listing has three lines, so a count below 3 shows that the pass stopped before working
  // through them. The exact line it stops at is left open.
  EXPECT_LT(h.state.linesProcessed, 3.0f);
}

}  // namespace
}  // namespace kolp
