#include "indexer/document_forecast.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "testing/numbered.h"
#include "testing/fixtures.h"
#include "testing/index_pass_harness.h"
#include "testing/test_runtime.h"
#include "indexer/listing_reader.h"
#include "runtime/files/short_file_name.h"
#include "testing/fixed_clock.h"
#include "testing/memory_files.h"
#include "testing/recorded_display.h"
#include "testing/scripted_keyboard.h"
#include "runtime/runtime.h"

namespace kolp {
namespace {

// The columns of a name, and the host entry it carries, if any.
std::string columnsOf(const ShortFileName& name) {
  std::string columns(name.columns.begin(), name.columns.end());
  return name.hostEntry.empty() ? columns : columns + " " + name.hostEntry;
}

// The in-memory directory, noting every name opened for reading.
class RecordingFiles : public HostFiles {
 public:
  explicit RecordingFiles(MemoryFiles& disk) : disk_(disk) {}
  FileFailure openForReading(const ShortFileName& name, std::unique_ptr<HostFile>& file) override {
    opened.push_back(columnsOf(name));
    return disk_.openForReading(name, file);
  }
  FileFailure createForWriting(const ShortFileName& name, std::unique_ptr<HostFile>& file) override {
    return disk_.createForWriting(name, file);
  }
  bool sameFile(const ShortFileName& a, const ShortFileName& b) override { return disk_.sameFile(a, b); }
  std::vector<std::string> opened;

 private:
  MemoryFiles& disk_;
};

// The positions in the listing at which the pass asks for the search of a document it opened.
class PositionsAsked : public SearchesAhead {
 public:
  const ChunkSearch* searchOf(std::size_t position) override {
    asked.push_back(position);
    return nullptr;
  }
  std::vector<std::size_t> asked;
};

// The names the pass opens after DIRLIST and the positions of the documents it searches, and
// the names and positions the forecast gives for the same directory.
struct Comparison {
  std::vector<std::string> opened;
  std::vector<std::size_t> searchedAt;
  std::vector<std::string> foretold;
  std::vector<std::size_t> positions;
};

Comparison passAndForecast(MemoryFiles& disk) {
  RecordingFiles recording(disk);
  ScriptedKeyboard keyboard;
  RuntimeOn run(recording, keyboard);
  PositionsAsked positions;
  runIndexPass(run.state, run.rt, &positions);
  run.files.closeAll();
  Comparison result;
  for (const std::string& name : recording.opened) {
    if (name != "DIRLIST    ") result.opened.push_back(name);
  }
  result.searchedAt = positions.asked;
  disk.remove("CATALOG");
  DocumentForecast forecast(disk);
  while (std::optional<ForetoldDocument> foretold = forecast.next()) {
    result.foretold.push_back(columnsOf(foretold->name));
    result.positions.push_back(foretold->position);
  }
  return result;
}

// The lines of DIRLIST as the pass reads them.
std::vector<Text> listingLines(MemoryFiles& disk) {
  FileSet files(disk);
  files.openInput(1, "DIRLIST");
  std::vector<Text> lines;
  while (!files.atEnd(1)) lines.push_back(files.readLine(1));
  return lines;
}

TEST(DocumentForecast, ForetellsEveryNameThePassOpensInItsOrder) {
  const std::string listings[] = {
      withCrLf(fixture("listings/TOOLS330.DIR")),
      withCrLf(fixture("listings/SIG1235.DIR")),
      // Every kind of line: header, dot entries, a subdirectory, excluded extensions, a
      // name without extension, short lines, a control character, a device, a summary line
      // and a line of two blanks, a name listed twice and one that is not there.
      "\r\n Volume in drive A is WORK\r\n Directory of  A:\\\r\n\r\n"
      ".            <DIR>      4-22-88  10:00a\r\n"
      "..           <DIR>      4-22-88  10:00a\r\n"
      "ARCHIVE      <DIR>      4-22-88  10:00a\r\n" +
          fileEntry("MEMO", "TXT") + "\r\n" + fileEntry("SETUP", "EXE") + "\r\n" +
          fileEntry("SORT", "C") + "\r\n" + fileEntry("README", "") + "\r\n" + "NOTES\r\n" +
          "\tTAB     TXT\r\n" + "LPT1:    TXT\r\n" + fileEntry("MEMO", "TXT") + "\r\n" +
          fileEntry("GONE", "DOC") + "\r\n" + "  \r\n" +
          "        9 File(s)  81234944 bytes free\r\n\x1a",
      // Lines as kolpent writes them for names listed under an alias, one of a name that has
      // gone, and one with other text after the time.
      fileEntry("MEMO~1", "TXT") + " memo.txt\r\n" + fileEntry("HOLIDA~1", "DAT") + " holiday.dates\r\n" +
          fileEntry("GONE~1", "DOC") + " gone.doc\r\n" + fileEntry("MEMO~1", "TXT") + " the copy\r\n\x1a",
  };
  std::size_t searched = 0;  // documents the pass searched, in all the listings
  for (const std::string& listing : listings) {
    MemoryFiles disk;
    disk.put("DIRLIST", listing);
    disk.put("MEMO.TXT", "Subject: the printer\r\n\x1a");
    disk.put("SETUP.EXE", "MZ");
    disk.put("SORT.C", "/* Subject: sorting */\r\n");
    disk.put("README", "..read me first\r\n");
    disk.putDirectory("ARCHIVE");
    disk.put("memo.txt", "Subject: small letters\r\n\x1a");
    disk.put("holiday.dates", "Subject: the dates\r\n\x1a");
    Comparison seen = passAndForecast(disk);
    // Files passed over by their extension too: the pass opens them before its extension test.
    EXPECT_EQ(seen.foretold, seen.opened) << listing.substr(0, 200);
    EXPECT_FALSE(seen.foretold.empty());
    // Each position is that of the line naming the document, counted as the pass counts it.
    const std::vector<Text> lines = listingLines(disk);
    for (std::size_t k = 0; k < seen.positions.size(); ++k) {
      ASSERT_LT(seen.positions[k], lines.size());
      std::optional<ListedFile> listed = probedNameOf(lines[seen.positions[k]]);
      ASSERT_TRUE(listed) << seen.foretold[k];
      EXPECT_EQ(columnsOf(*parseShortFileName(listed->candidateName, listed->hostEntry)), seen.foretold[k]);
    }
    for (std::size_t position : seen.searchedAt) {
      EXPECT_NE(std::find(seen.positions.begin(), seen.positions.end(), position), seen.positions.end()) << position;
    }
    searched += seen.searchedAt.size();
  }
  EXPECT_GT(searched, 3u);
}

TEST(DocumentForecast, AListingThatCannotBeOpenedOrReadForetellsNothingMore) {
  MemoryFiles missing;
  DocumentForecast withoutListing(missing);
  EXPECT_FALSE(withoutListing.next());
  EXPECT_FALSE(withoutListing.next());

  MemoryFiles faulty;
  std::string listing;
  for (int k = 0; k < 40; ++k) listing += fileEntry(numbered("MEMO", k), "TXT") + "\r\n";
  faulty.put("DIRLIST", listing);
  faulty.failRead("DIRLIST", 2, FileFailure::mediaError);
  DocumentForecast forecast(faulty);
  int foretold = 0;
  while (forecast.next()) ++foretold;
  EXPECT_GT(foretold, 0);
  EXPECT_LT(foretold, 40);
  EXPECT_FALSE(forecast.next());
}

}  // namespace
}  // namespace kolp
