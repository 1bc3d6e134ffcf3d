#include "report/catalog_writer.h"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "testing/catalog_harness.h"

namespace kolp {
namespace {

// The catalog that entries with descriptions of the given lengths make: page 1, then after
// every 56th entry a form-feed line and the next page header.
std::string catalogOf(const std::vector<int>& descriptionLengths) {
  std::string lines = pageHeader(1);
  int page = 1;
  for (std::size_t i = 0; i < descriptionLengths.size(); ++i) {
    lines += "MEMO    .TXT:" + std::string(descriptionLengths[i], 'D') + "\r\n";
    if ((i + 1) % 56 == 0) lines += formFeedLine + pageHeader(++page);
  }
  return lines;
}

void writeEntries(CatalogHarness& h, const std::vector<int>& descriptionLengths) {
  for (int length : descriptionLengths) {
    writeCatalogEntry(h.state, h.rt, "MEMO    .TXT", Text(std::string(length, 'D')));
  }
}

TEST(CatalogWriter, StartsANewPageStraightAfterTheFiftySixthEntry) {
  const struct {
    int entries;
    int pages;
    int linesOnLastPage;
  } cases[] = {{0, 1, 4}, {55, 1, 59}, {56, 2, 4}, {57, 2, 5}, {112, 3, 4}, {504, 10, 4}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entries);
    CatalogHarness h;
    startCatalog(h.state, h.rt);
    // The date was read once when the run started; a run that passes midnight keeps it.
    h.clock.set({4, 23, 1988});
    writeEntries(h, std::vector<int>(c.entries, 30));
    h.files.closeAll();
    EXPECT_TRUE(h.catalogIs(catalogOf(std::vector<int>(c.entries, 30))));
    EXPECT_EQ(h.state.pageNumber, c.pages);
    EXPECT_EQ(h.state.pageLineCount, c.linesOnLastPage);
    EXPECT_EQ(h.state.filesIndexed, c.entries);
  }
}

TEST(CatalogWriter, WritesAHeaderLineOneCharacterLongerFromPageTen) {
  CatalogHarness h;
  startCatalog(h.state, h.rt);
  writeEntries(h, std::vector<int>(9 * 56, 0));
  h.files.closeAll();
  std::string catalog = *h.disk.contents("CATALOG");
  std::vector<std::size_t> lengths;
  for (std::size_t at = catalog.find("   FILE"); at != std::string::npos; at = catalog.find("   FILE", at + 1)) {
    lengths.push_back(catalog.find("\r\n", at) - at);
  }
  ASSERT_EQ(lengths.size(), 10u);
  EXPECT_EQ(lengths[0], 74u);
  EXPECT_EQ(lengths[8], 74u);
  EXPECT_EQ(lengths[9], 75u);
  EXPECT_EQ(catalog.substr(catalog.rfind("   FILE") + 61, 16), "      Page  10\r\n");
}

TEST(CatalogWriter, WritesControlCharactersOfADescriptionUnchanged) {
  CatalogHarness h;
  startCatalog(h.state, h.rt);
  writeCatalogEntry(h.state, h.rt, "MEMO    .TXT", Text("A\r\nB\x0c\x1a\x7f" "C"));
  writeCatalogEntry(h.state, h.rt, "X.X", "");
  h.files.closeAll();
  EXPECT_TRUE(h.catalogIs(pageHeader(1) + "MEMO    .TXT:A\r\nB\x0c\x1a\x7f" "C\r\nX.X:\r\n"));
  // Whatever it holds, an entry is one line of its page.
  EXPECT_EQ(h.state.pageLineCount, 6);
}

// Names and descriptions wider than the cleaner ever makes are written whole.
TEST(CatalogWriter, WritesWideEntryLinesWhole) {
  CatalogHarness h;
  startCatalog(h.state, h.rt);
  const std::string longName(120, 'N');
  writeCatalogEntry(h.state, h.rt, Text(longName), Text(std::string(200, 'd')));
  writeCatalogEntry(h.state, h.rt, Text(longName), Text("short"));
  h.files.closeAll();
  EXPECT_TRUE(h.catalogIs(pageHeader(1) + longName + ":" + std::string(200, 'd') + "\r\n" +
                          longName + ":short\r\n"));
  EXPECT_EQ(h.state.filesIndexed, 2);
  EXPECT_EQ(h.state.pageLineCount, 6);
}

TEST(CatalogWriter, ShowsTheCountOfIndexedFilesOnRowSeven) {
  CatalogHarness h;
  startCatalog(h.state, h.rt);
  writeEntries(h, {10, 20, 30});
  EXPECT_EQ(h.row(7), screenRow(28, "  3 Files Indexed"));
  EXPECT_EQ(h.console.cursorRow(), 8);
  EXPECT_EQ(h.console.cursorColumn(), 1);
  writeEntries(h, std::vector<int>(997, 0));
  EXPECT_EQ(h.row(7), screenRow(28, "%1000 Files Indexed"));
}

TEST(CatalogWriter, NamesTheStepWhoseBlockWriteFoundTheDiskFull) {
  const struct {
    const char* what;
    std::vector<int> descriptionLengths;
    int failingWrite;
    StepNumber step;
  } cases[] = {
      // The page header is 85 bytes and an entry with a one-letter description 16, so the
      // second block is full with the 11th entry, the eighth with the page header after the
      // 56th, or, when the 56th entry ends the eighth block exactly, with the form feed.
      {"an entry", std::vector<int>(11, 1), 2, 7300},
      {"the page header after a page break", std::vector<int>(56, 1), 8, 6110},
      {"the form feed of a page break", [] {
         std::vector<int> lengths(55, 1);
         lengths.push_back(44);
         return lengths;
       }(), 8, 6090},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CatalogHarness h;
    h.disk.failBlockWrite(c.failingWrite, FileFailure::diskFull);
    startCatalog(h.state, h.rt);
    try {
      writeEntries(h, c.descriptionLengths);
      ADD_FAILURE() << "the disk did not fill";
    } catch (const RunError& error) {
      EXPECT_EQ(error.code, 61);
      EXPECT_EQ(h.rt.step, c.step);
    }
    h.files.closeAll();
    // The catalog went with the blocks written before the failing one.
    EXPECT_TRUE(h.disk.entries().empty());
  }
}

TEST(CatalogWriter, KeepsCountingPastThirtyTwoThousandEntries) {
  CatalogHarness h;
  startCatalog(h.state, h.rt);
  writeEntries(h, std::vector<int>(32768, 0));
  EXPECT_EQ(h.state.filesIndexed, 32768);
  EXPECT_EQ(h.state.pageNumber, 32768 / 56 + 1);
  h.rt.console.flush();
  EXPECT_EQ(h.display.rowText(7).substr(27, 20), "%32768 Files Indexed");
}

}  // namespace
}  // namespace kolp
