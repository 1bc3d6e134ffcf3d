// The catalogs of whole directories of real documents, listed the way kolpent lists them and
// read through the Linux file layer: what a user gets from `kolpent DIRECTORY`.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "base/program_state.h"
#include "base/utf8_text.h"
#include "driver/fixed_texts.h"
#include "indexer/listing_reader.h"
#include "kolpent/kolpent_host.h"
#include "kolpent/listing.h"
#include "platform/linux/linux_files.h"
#include "runtime/runtime.h"
#include "testing/fixed_clock.h"
#include "testing/recorded_display.h"
#include "testing/scripted_keyboard.h"
#include "testing/temp_directory.h"

namespace kolp {
namespace {

namespace fs = std::filesystem;

// The CATALOG that the index pass writes, dated 04-22-1988, for a copy of the directory
// (without the names left out) in which kolpent's own code has made DIRLIST.
std::string catalogOf(const fs::path& source, const std::set<std::string>& leftOut = {}) {
  TempDirectory dir{"kolp-catalog"};
  for (const auto& entry : fs::directory_iterator(source)) {
    if (leftOut.count(entry.path().filename().string()) != 0) continue;
    fs::copy(entry.path(), dir.path() / entry.path().filename(), fs::copy_options::recursive);
  }
  replaceDirlist(dir.str(), dirlistBytes(scanDirectory(dir.str())));

  RecordedDisplay display;
  ScriptedKeyboard keyboard;
  LinuxFiles disk(dir.str());
  FileSet files(disk);
  Console console(display, keyboard);
  FixedClock clock{{4, 22, 1988}};
  ErrorTrap trap;
  Runtime rt{console, files, trap, clock};
  ProgramState state;
  console.prepare();
  setInitialValues(state, rt);
  buildFixedTexts(state, rt);
  runIndexPass(state, rt);
  files.closeAll();
  return readFile(dir.path() / "CATALOG");
}

// A catalog up to and including its closing Ctrl-Z: what a reader of the file sees.
std::string upToClosingCtrlZ(const std::string& catalog) {
  const std::size_t ctrlZ = catalog.find('\x1a');
  EXPECT_NE(ctrlZ, std::string::npos) << "a catalog without its Ctrl-Z";
  return catalog.substr(0, ctrlZ + 1);
}

// The documents of the example directory that were written on Linux: line feeds, UTF-8.
const std::set<std::string> linuxWrittenExamples = {"comite.txt", "salenote.txt", "vanquote.txt"};

// The catalogs that documents written on a PC (CR LF line ends, WordStar's high bits and
// soft line ends 141 10, Ctrl-Z and block padding as found) gave before files written on
// Linux were read as such: recorded then, and kept byte for byte up to the closing Ctrl-Z.
TEST(CatalogOfADirectory, GivesDocumentsWrittenOnAPcTheCatalogTheyAlwaysGave) {
  const fs::path testdata = KOLPENT_TESTDATA;
  EXPECT_EQ(upToClosingCtrlZ(catalogOf(testdata / "pc-documents")),
            readFile(testdata / "pc-documents.catalog"));
  EXPECT_EQ(upToClosingCtrlZ(catalogOf(KOLPENT_EXAMPLES, linuxWrittenExamples)),
            readFile(testdata / "examples.catalog"));
}

// WordStar's high bits and soft line ends make no well-formed UTF-8 at the start of any of
// these files, nor does the one stray PC character of an e-mail written with line feeds.
TEST(CatalogOfADirectory, TakesNoDocumentWrittenOnAPcForAUtf8Text) {
  const fs::path testdata = KOLPENT_TESTDATA;
  for (const auto& entry : fs::directory_iterator(testdata / "pc-documents")) {
    EXPECT_FALSE(isUtf8Text(readFile(entry.path()))) << entry.path().filename();
  }
  EXPECT_FALSE(isUtf8Text(readFile(testdata / "PATERSON.TXT")));
  EXPECT_FALSE(isUtf8Text(readFile(testdata / "CPMZ100.NOT")));
}

}  // namespace
}  // namespace kolp
