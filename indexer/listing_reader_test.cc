#include "indexer/listing_reader.h"

#include <gtest/gtest.h>

#include "testing/fixtures.h"
#include "testing/index_pass_harness.h"
#include "runtime/program_end.h"

namespace kolp {
namespace {

const std::string blankRow(screenColumns, ' ');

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
  EXPECT_EQ(h.disk.contents("CATALOG")->substr(0, 13),
            "\x20\x0d\x0a\x20\x0d\x0a\x20\x20\x20\x46\x49\x4c\x45");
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
  EXPECT_EQ(h.console.frame().at(25, 80).attribute, 0x1e);
  EXPECT_EQ(h.console.border(), 9);
  EXPECT_EQ(h.row(5), screenRow(20, "  1 Directory File Lines Processed"));
}

struct ListingCase {
  const char* what;
  std::string line;
  float counted;
  std::string entry;  // the catalog line it gives, empty for none
};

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
    for (const char* name : {"MEMOFIL.FIL", "STORY", "X.X", "notes.txt"}) {
      h.disk.put(name, "Subject: found\r\n\x1a");
    }
    h.runPass();
    EXPECT_EQ(h.state.linesProcessed, c.counted);
    EXPECT_EQ(h.row(5), c.counted > 0 ? screenRow(20, "  1 Directory File Lines Processed") : blankRow);
    EXPECT_TRUE(h.catalogIs(pageHeader(1) + (c.entry.empty() ? "" : c.entry + "\r\n")));
  }
}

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

TEST(IndexPass, AnEmptyListingShowsNoCountAndLeavesOnlyTheFirstPageHeader) {
  IndexPassHarness h;
  h.disk.put("DIRLIST", "");
  h.runPass();
  EXPECT_TRUE(h.catalogIs(pageHeader(1)));
  EXPECT_EQ(h.row(5), blankRow);
  EXPECT_EQ(h.row(7), blankRow);
  EXPECT_EQ(h.state.linesProcessed, 0.0f);
}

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
    EXPECT_EQ(h.state.linesProcessed, 0.0f);
  }
}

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

// A host that has asked the program to end (on Linux, a SIGTERM) before the pass began.
class EndingKeyboard : public Keyboard {
 public:
  std::optional<PcKey> pollKey() override { return std::nullopt; }
  std::optional<PcKey> waitKey() override { return std::nullopt; }
  bool takeBreak() override { return false; }
  bool endRequested() override { return true; }
};

TEST(IndexPass, EndsAsABreakWhenTheHostAsksTheProgramToEnd) {
  IndexPassHarness h;
  EndingKeyboard keyboard;
  Console console(h.display, keyboard);
  Runtime rt{console, h.files, h.trap, h.clock};
  h.disk.put("DIRLIST", "\r\n\r\n\r\n\x1a");
  try {
    runIndexPass(h.state, rt);
    ADD_FAILURE() << "the pass went on";
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.kind, EndKind::breakEnd);
  }
  EXPECT_LT(h.state.linesProcessed, 3.0f);
}

}  // namespace
}  // namespace kolp
