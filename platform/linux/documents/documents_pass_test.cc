// Whole index passes through the Linux files over a directory of letters of word processors,
// PDFs, e-mails and text files saved by other systems, the documents told by their content whatever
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

// An e-mail whose Subject is folded onto three lines: it reads as one line and two empty
// ones, so the keyword on line 20 is found and the one on line 21 is not.
std::string foldedMail() {
  std::string mail = "From: clerk@parish.example\nDate: Tue, 3 Mar 2026 16:40:11 +0000\n"
                     "Subject: =?ISO-8859-1?Q?F=EAte?= of the\n parish,\n this year\n\n";
  for (int n = 7; n <= 19; ++n) mail += "Line " + std::to_string(n) + "\n";
  return mail + "Subject: on line 20\nSubject: on line 21\n";
}

const std::vector<Listed>& directoryOfLetters() {
  static const std::vector<Listed> listed = {
      {"ABIWORD", "DOC", "memo.rtf", ""},  // RTF under a .doc name, as AbiWord saves it
      {"BOMB", "ODT", "bomb.odt", ""},
      {"ENCRYPT", "PDF", "encrypted.pdf", ""},
      {"FOLDED", "EML", nullptr, foldedMail()},
      {"LATE", "DOC", "late.docx", ""},
      {"LETTER", "TXT", "several.pdf", ""},
      {"MAC", "TXT", nullptr, "Subject: cafe\u0301 re\u0301sume\u0301\n"},
      {"MEMO", "TXT", nullptr, "\xef\xbb\xbf..Notepad memo\r\n"},
      {"NEITHER", "ODT", "neither.odt", ""},
      {"NOTES", "TXT", nullptr, std::string("\xff\xfe.\0.\0U\0n\0i\0c\0o\0d\0e\0\r\0\n\0", 20)},
      {"OLDBOMB", "ZAB", "bomb.zabw", ""},
      {"OOO1", "SXW", "openoffice.sxw", ""},
      {"PAGE", "HTM", "page.html", ""},
      {"PAGEBOMB", "PAG", "bomb.pages", ""},
      {"PAGES", "PAG", "pages4-file.pages", ""},
      {"PANDOC", "RTF", "pandoc.rtf", ""},
      {"PATCH", "TXT", "patch.eml", ""},
      {"PLAIN", "ZIP", "plain.zip", ""},
      {"PROPS", "DOC", "properties.docx", ""},
      {"REUNION", "EML", "reunion.eml", ""},
      {"SATZUNG", "SDW", "SATZUNG.sdw", ""},
#ifdef KOLP_PDF
      {"SLOW", "PDF", "slow.pdf", ""},
#endif
      {"SUBJECT", "ODT", "subject.odt", ""},
      {"TITLE", "PDF", "title.pdf", ""},
      {"TRUNC", "ODT", "truncated.odt", ""},
      {"WORDDOS", "DOC", "Word_5.0_DOS.doc", ""},
      {"WP5", "WP", "apostrophe.wp", ""},
      {"WRONG", "ODT", "wrongtype.odt", ""},
  };
  return listed;
}

// The catalog's entries, by the rules: a PDF named .TXT is read as a PDF, an RTF named .DOC as
// RTF, an archive that is no document and one its library cannot read as their bytes, a PDF
// that keeps its reader busy past the time limit as its bytes; the older word processors'
// documents by their properties where their text gives nothing, and their bombs as their
// bytes.
const char* const expectedEntries =
    "ABIWORD .DOC:Bell tower repairs\r\n"
    "BOMB    .ODT:before the bomb\r\n"
    "FOLDED  .EML:Fete of the parish, this year\r\n"
    "FOLDED  .EML:on line 20\r\n"
    "LATE    .DOC:Grant for the grist mill roof\r\n"
    "LETTER  .TXT:Slates for the wheel house\r\n"
    "LETTER  .TXT:Timber for the sluice gate\r\n"
    "LETTER  .TXT:Paint for the railings\r\n"
    "MAC     .TXT:cafe resume\r\n"
    "MEMO    .TXT:Notepad memo\r\n"
    "NOTES   .TXT:Unicode\r\n"
    "OOO1    .SXW:Slates for the wheel house\r\n"
    "PAGE    .HTM:Church roof appeal\r\n"
    "PAGES   .PAG:Metadata test\r\n"
    "PANDOC  .RTF:Repairs to the bell tower roof, urgent\r\n"
    "PATCH   .TXT:[PATCH] Reunion du comite : budget 2027, devis recus pour la son\r\n"
    "PLAIN   .ZIP:in a plain archive\r\n"
    "PROPS   .DOC:Visite du comite - etat des lieux, toiture et charpente du moulin\r\n"
    "REUNION .EML:Reunion du comite\r\n"
    "SATZUNG .SDW:Satzung der Vereinigung mittelfrankischer Schulerinnen und Schu\r\n"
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
      "ABIWORD .DOC:Bell tower repairs\r\n"
      "BOMB    .ODT:before the bomb\r\n"
      "FOLDED  .EML:Fete of the parish, this year\r\n"
      "FOLDED  .EML:on line 20\r\n"
      "LATE    .DOC:Grant for the grist mill roof\r\n"
      "MAC     .TXT:cafe resume\r\n"
      "MEMO    .TXT:Notepad memo\r\n"
      "NOTES   .TXT:Unicode\r\n"
      "OOO1    .SXW:Slates for the wheel house\r\n"
      "PAGE    .HTM:Church roof appeal\r\n"
      "PAGES   .PAG:Metadata test\r\n"
      "PANDOC  .RTF:Repairs to the bell tower roof, urgent\r\n"
      "PATCH   .TXT:[PATCH] Reunion du comite : budget 2027, devis recus pour la son\r\n"
      "PLAIN   .ZIP:in a plain archive\r\n"
      "PROPS   .DOC:Visite du comite - etat des lieux, toiture et charpente du moulin\r\n"
      "REUNION .EML:Reunion du comite\r\n"
      "SATZUNG .SDW:Satzung der Vereinigung mittelfrankischer Schulerinnen und Schu\r\n"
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
