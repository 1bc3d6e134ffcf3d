// The catalogs of whole directories of real documents, listed the way kolpent lists them and
// read through the Linux file layer: what a user gets from `kolpent DIRECTORY`.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "base/utf8_text.h"
#include "driver/fixed_texts.h"
#include "indexer/listing_reader.h"
#include "kolpent/kolpent_host.h"
#include "kolpent/listing.h"
#include "platform/linux/files/linux_files.h"
#include "platform/linux/files/pending_listing.h"
#include "testing/fixtures.h"
#include "testing/scripted_keyboard.h"
#include "testing/temp_directory.h"
#include "testing/test_runtime.h"

namespace kolp {
namespace {

namespace fs = std::filesystem;

// The CATALOG that the index pass writes, dated 04-22-1988, in a directory whose DIRLIST
// kolpent's own code has made.
std::string catalogHere(const TempDirectory& dir) {
  ScriptedKeyboard keyboard;
  LinuxFiles disk(dir.str());
  RuntimeOn run(disk, keyboard);
  run.console.prepare();
  setInitialValues(run.state, run.rt);
  buildFixedTexts(run.state, run.rt);
  runIndexPass(run.state, run.rt);
  run.files.closeAll();
  return readFile(dir.path() / "CATALOG");
}

void makeDirlist(const TempDirectory& dir) {
  // As kolpent writes it and kolp puts it in place at the end of a complete pass.
  PendingListing listing(dir.str(), writeNewDirlist(dir.str(), dirlistBytes(scanDirectory(dir.str()))));
  ASSERT_EQ(listing.takeName(), 0);
}

// The same for a copy of the directory, without the names left out.
std::string catalogOf(const fs::path& source, const std::set<std::string>& leftOut = {}) {
  TempDirectory dir{"kolp-catalog"};
  for (const auto& entry : fs::directory_iterator(source)) {
    if (leftOut.count(entry.path().filename().string()) != 0) continue;
    fs::copy(entry.path(), dir.path() / entry.path().filename(), fs::copy_options::recursive);
  }
  makeDirlist(dir);
  return catalogHere(dir);
}

// A catalog up to and including its closing Ctrl-Z: what a reader of the file sees.
std::string upToClosingCtrlZ(const std::string& catalog) {
  const std::size_t ctrlZ = catalog.find('\x1a');
  EXPECT_NE(ctrlZ, std::string::npos) << "a catalog without its Ctrl-Z";
  return catalog.substr(0, ctrlZ + 1);
}

// The documents of the example directory that were written on Linux: line feeds, UTF-8, and
// the letters a word processor wrote.
const std::set<std::string> linuxWrittenExamples = {"comite.txt", "salenote.txt", "vanquote.txt",
                                                    "mill trust.odt", "bell tower.docx", "fete.pdf"};

// The catalogs that documents written on a PC (CR LF line ends, WordStar's high bits and
// soft line ends 141 10, Ctrl-Z and block padding as found) gave before files written on
// Linux were read as such: recorded then, and kept byte for byte up to the closing Ctrl-Z.
TEST(CatalogOfADirectory, GivesDocumentsWrittenOnAPcTheCatalogTheyAlwaysGave) {
  EXPECT_EQ(upToClosingCtrlZ(catalogOf(fixturePath("pc-documents"))),
            fixture("catalogs/pc-documents.catalog"));
  EXPECT_EQ(upToClosingCtrlZ(catalogOf(KOLPENT_EXAMPLES, linuxWrittenExamples)),
            fixture("catalogs/examples.catalog"));
}

// The header of a catalog's first page, dated 04-22-1988.
const std::string firstPageHeader =
    " \r\n \r\n   FILE IDENTIFICATION LIST / IN FILE ORDER, As of 04-22-1988      Page  1\r\n \r\n";

// Documents written on Linux, with line feeds and UTF-8: the three examples and two
// real e-mails whose lines end in a line feed alone.
TEST(CatalogOfADirectory, GivesDocumentsWrittenOnLinuxTheEntriesTheirLinesMake) {
  TempDirectory source{"kolp-linux-documents"};
  writeFile(source.path() / "A.TXT", "Hello\n..Second-line comment\n");
  writeFile(source.path() / "C.TXT", "From: x\nTo: y\nSubject: LF memo subject\nDate: today\n\nBody\n");
  writeFile(source.path() / "reunion.txt", "Subject: R\u00e9union du comit\u00e9 \u2014 budget 2027\n");
  fs::copy_file(fixturePath("lf-documents/CPMZ100.NOT"), source.path() / "CPMZ100.NOT");
  fs::copy_file(fixturePath("lf-documents/PATERSON.TXT"), source.path() / "PATERSON.TXT");
  EXPECT_EQ(upToClosingCtrlZ(catalogOf(source.path())),
            firstPageHeader +
                "A       .TXT:Second-line comment\r\n"
                "C       .TXT:LF memo subject\r\n"
                "CPMZ100 .NOT:[Nick Bush <OC.SITGO at CU20C>: KERMIT-80 on Z-100's]\r\n"
                "CPMZ100 .NOT:KERMIT-80 on Z-100's\r\n"
                "PATERSON.TXT:RE: Source code to MS-DOS 1.0\r\n"
                "REUNION .TXT:Reunion du comite - budget 2027\r\n"
                "\x1a");
}

// The example directory as the README shows its catalog: the PC-written documents as they
// always were, and those written on Linux among them: three texts and three letters of a word
// processor, one in each format (the letter in the .docx has no Subject: line, and its
// subject property gives its entry). The rest of the last block after
// the closing Ctrl-Z is Ctrl-Z bytes, so a reader that does not stop at the first one finds
// no leftover text.
TEST(CatalogOfADirectory, GivesTheExampleDirectoryTheCatalogTheReadmeShows) {
  // A build without PDF reading reads the PDF letter as its bytes, which give no entry.
#ifdef KOLP_PDF
  const std::string feteEntry = "FETE    .PDF:Jobs for the church fete, 5 June\r\n";
#else
  const std::string feteEntry;
#endif
  const std::string catalog = catalogOf(KOLPENT_EXAMPLES);
  EXPECT_EQ(upToClosingCtrlZ(catalog),
            firstPageHeader +
                "BELLTO~1.DOC:Quote for the bell tower repairs\r\n"
                "BUDGET~1.NOT:Notes on the 1986 budget of the garden club\r\n"
                "COMITE  .TXT:Reunion du comite - budget 2027\r\n" +
                feteEntry +
                "LETTER1 .DOC:Late delivery of order 4471 (fruit tree stock)\r\n"
                "LETTER~1.DOC:Plants for the spring sale\r\n"
                "LONGSUBJ.DOC:Proposal to restore the Fenwick grist mill, its race, its wheel \r\n"
                "MEMO    .TXT:Count sheets for Eastgate\r\n"
                "MEMO0312.TXT:Spring inventory count, March 28 and 29\r\n"
                "MEMO~1  .TXT:things to bring to the picnic\r\n"
                "MILLTR~1.ODT:Reunion du comite - roof repairs\r\n"
                "MINUTES .WS :Minutes of the board meeting, 14 March 1986\r\n"
                "OUTLINE .WS :Outline for the staff newsletter, April issue\r\n"
                "PROPOSAL.DOC:Proposal to Hartwell & Byrne for a second delivery van\r\n"
                "QUARTE~1.TXT:Quarterly report, January to March 1986\r\n"
                "README  .   :What this directory holds\r\n"
                "SALENOTE.TXT:Jobs for the spring plant sale: who sets up, sells and clears up\r\n"
                "TWOSUBJ .TXT:Quote for 5,000 price lists\r\n"
                "TWOSUBJ .TXT:Paper stock for the bakery menus\r\n"
                "VANQUOTE.TXT:Quotes for the second delivery van\r\n"
                "\x1a");
  EXPECT_EQ(catalog.size() % blockSize, 0u);
  EXPECT_EQ(catalog.find_first_not_of('\x1a', upToClosingCtrlZ(catalog).size()), std::string::npos);
}

// Linux names as kolpent lists them and the program catalogs them: accented letters spelled
// in ASCII in the alias, and extensions longer than three letters that are cut to those of a
// program or data file in the alias but never pass the file over.
TEST(CatalogOfADirectory, CatalogsLinuxNamesUnderTheAliasesKolpentListsThemBy) {
  const struct {
    const char* host;
    const char* listed;  // columns 1 to 12 of its DIRLIST line
    bool cataloged;
  } cases[] = {
      {"holiday.dates", "HOLIDA~1 DAT", true},
      {"draft.comments", "DRAFT~1  COM", true},
      {"reply.saved", "REPLY~1  SAV", true},
      {"letters.batch", "LETTER~1 BAT", true},
      {"login.defs", "LOGIN~1  DEF", true},
      {"bash.bashrc", "BASH~1   BAS", true},
      {"r\xc3\xa9union caf\xc3\xa9.txt", "REUNIO~1 TXT", true},
      {"\xc3\xbc" "bersicht.txt", "UBERSI~1 TXT", true},
      {"\xc3\x86gir stra\xc3\x9f" "e.txt", "AEGIRS~1 TXT", true},
      {"\xe6\x97\xa5\xe6\x9c\xac.txt", "__~1     TXT", true},
      {"my prog.c", "MYPROG~1 C  ", false},
      {"tool kit.exe", "TOOLKI~1 EXE", false},
      {"setup.bat", "SETUP    BAT", false},
  };
  TempDirectory dir{"kolp-names"};
  for (const auto& c : cases) writeFile(dir.path() / c.host, std::string("Subject: ") + c.listed + "\n");
  makeDirlist(dir);
  const std::string dirlist = readFile(dir.path() / "DIRLIST");
  const std::string catalog = catalogHere(dir);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.host);
    // The line gives the alias and, from column 41, the name it stands for.
    const std::size_t at = dirlist.find(std::string("\n") + c.listed + " ");
    ASSERT_NE(at, std::string::npos);
    const std::string line = dirlist.substr(at + 1, dirlist.find('\r', at) - at - 1);
    const bool alias = std::string(c.listed).find('~') != std::string::npos;
    EXPECT_EQ(line.size() > 40 ? line.substr(40) : "", alias ? c.host : "");
    const std::string entry = std::string(c.listed).substr(0, 8) + "." + std::string(c.listed).substr(9) + ":" + c.listed;
    EXPECT_EQ(catalog.find(entry + "\r\n") != std::string::npos, c.cataloged) << entry;
  }
}

// WordStar's high bits and soft line ends make no well-formed UTF-8 at the start of any of
// these files, nor does the one stray PC character of an e-mail written with line feeds.
TEST(CatalogOfADirectory, TakesNoDocumentWrittenOnAPcForAUtf8Text) {
  for (const auto& entry : fs::directory_iterator(fixturePath("pc-documents"))) {
    EXPECT_FALSE(isUtf8Text(readFile(entry.path()))) << entry.path().filename();
  }
  EXPECT_FALSE(isUtf8Text(fixture("lf-documents/PATERSON.TXT")));
  EXPECT_FALSE(isUtf8Text(fixture("lf-documents/CPMZ100.NOT")));
}

}  // namespace
}  // namespace kolp
