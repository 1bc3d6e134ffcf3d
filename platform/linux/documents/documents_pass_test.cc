// Whole index passes through the Linux files over a directory of letters of word processors,
// PDFs and text files saved by other systems, the documents told by their content whatever
// their names: the pass reading one document after the other and the pass with its read-ahead
// give the catalog the rules give.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "driver/fixed_texts.h"
#include "indexer/description_finder.h"
#include "indexer/document_forecast.h"
#include "indexer/listing_reader.h"
#include "platform/linux/files/linux_files.h"
#include "platform/linux/read_ahead/read_ahead_files.h"
#include "testing/index_pass_harness.h"
#include "testing/scripted_keyboard.h"
#include "testing/temp_directory.h"
#include "testing/test_runtime.h"

namespace kolp {
namespace {

namespace fs = std::filesystem;

struct Listed {
  const char* name;
  const char* extension;
  const char* fixture;    // from the documents' test data, or nothing
  std::string contents;   // the file's bytes when there is no fixture
};

const std::vector<Listed>& directoryOfLetters() {
  static const std::vector<Listed> listed = {
      {"BOMB", "ODT", "bomb.odt", ""},
      {"ENCRYPT", "PDF", "encrypted.pdf", ""},
      {"LATE", "DOC", "late.docx", ""},
      {"LETTER", "TXT", "several.pdf", ""},
      {"MAC", "TXT", nullptr, "Subject: cafe\u0301 re\u0301sume\u0301\n"},
      {"MEMO", "TXT", nullptr, "\xef\xbb\xbf..Notepad memo\r\n"},
      {"NEITHER", "ODT", "neither.odt", ""},
      {"NOTES", "TXT", nullptr, std::string("\xff\xfe.\0.\0U\0n\0i\0c\0o\0d\0e\0\r\0\n\0", 20)},
      {"PAGE", "HTM", "page.html", ""},
      {"PLAIN", "ZIP", "plain.zip", ""},
      {"PROPS", "DOC", "properties.docx", ""},
#ifdef KOLP_PDF
      {"SLOW", "PDF", "slow.pdf", ""},
#endif
      {"SUBJECT", "ODT", "subject.odt", ""},
      {"TITLE", "PDF", "title.pdf", ""},
      {"TRUNC", "ODT", "truncated.odt", ""},
      {"WRONG", "ODT", "wrongtype.odt", ""},
  };
  return listed;
}

// The catalog's entries, by the rules: a PDF named .TXT is read as a PDF, an archive that is
// no document and one its library cannot read as their bytes, a PDF that keeps its reader
// busy past the time limit as its bytes.
const char* const expectedEntries =
    "BOMB    .ODT:before the bomb\r\n"
    "LATE    .DOC:Grant for the grist mill roof\r\n"
    "LETTER  .TXT:Slates for the wheel house\r\n"
    "LETTER  .TXT:Timber for the sluice gate\r\n"
    "LETTER  .TXT:Paint for the railings\r\n"
    "MAC     .TXT:cafe resume\r\n"
    "MEMO    .TXT:Notepad memo\r\n"
    "NOTES   .TXT:Unicode\r\n"
    "PAGE    .HTM:Church roof appeal\r\n"
    "PLAIN   .ZIP:in a plain archive\r\n"
    "PROPS   .DOC:Visite du comite - etat des lieux, toiture et charpente du moulin\r\n"
    "SUBJECT .ODT:Roof repairs for the grist mill\r\n"
    "TITLE   .PDF:Letter to the mill trust\r\n";

void makeDirectory(const TempDirectory& dir) {
  std::string listing;
  for (const Listed& l : directoryOfLetters()) {
    const fs::path file = dir.path() / (std::string(l.name) + "." + l.extension);
    if (l.fixture != nullptr) {
      fs::copy_file(fs::path(KOLP_DOCUMENTS_TESTDATA) / l.fixture, file);
    } else {
      writeFile(file, l.contents);
    }
    listing += fileEntry(l.name, l.extension) + "\r\n";
  }
  writeFile(dir.path() / "DIRLIST", listing + "\x1a");
}

std::string catalogOfPass(const TempDirectory& dir, bool readAhead) {
  LinuxFiles disk(dir.str());
  DocumentForecast forecast(disk);
  std::optional<ReadAheadFiles> ahead;
  if (readAhead) ahead.emplace(disk, [&forecast] { return forecast.next(); }, ReadAheadSettings{4, 16, 4}, descriptionNoteOf);
  HostFiles& files = ahead ? static_cast<HostFiles&>(*ahead) : disk;
  ScriptedKeyboard keyboard;
  RuntimeOn run(files, keyboard);
  run.console.prepare();
  setInitialValues(run.state, run.rt);
  buildFixedTexts(run.state, run.rt);
  runIndexPass(run.state, run.rt);
  run.files.closeAll();
  const std::string catalog = readFile(dir.path() / "CATALOG");
  return catalog.substr(0, catalog.find('\x1a'));
}

TEST(DocumentsPass, GivesTheEntriesOfLettersPdfsAndTextsOfOtherSystems) {
#ifdef KOLP_PDF
  const std::string entries = expectedEntries;
#else
  // Without PDF reading, each PDF reads as its bytes: no entry comes of them.
  const std::string entries =
      "BOMB    .ODT:before the bomb\r\n"
      "LATE    .DOC:Grant for the grist mill roof\r\n"
      "MAC     .TXT:cafe resume\r\n"
      "MEMO    .TXT:Notepad memo\r\n"
      "NOTES   .TXT:Unicode\r\n"
      "PAGE    .HTM:Church roof appeal\r\n"
      "PLAIN   .ZIP:in a plain archive\r\n"
      "PROPS   .DOC:Visite du comite - etat des lieux, toiture et charpente du moulin\r\n"
      "SUBJECT .ODT:Roof repairs for the grist mill\r\n";
#endif
  for (bool readAhead : {false, true}) {
    SCOPED_TRACE(readAhead ? "with the read-ahead" : "one document after the other");
    TempDirectory dir{"kolp-documents"};
    makeDirectory(dir);
    EXPECT_EQ(catalogOfPass(dir, readAhead), pageHeader(1) + entries);
    // Nothing was written beside the documents but the catalog.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.path())) names.push_back(entry.path().filename());
    EXPECT_EQ(names.size(), directoryOfLetters().size() + 2);
  }
}

}  // namespace
}  // namespace kolp
