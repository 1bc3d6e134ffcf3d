// A whole run replacing the catalog of an earlier run on the Linux files.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "app/pass_files.h"
#include "driver/program_driver.h"
#include "testing/declined_run.h"
#include "testing/temp_directory.h"

namespace kolp {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> entriesOf(const TempDirectory& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir.path())) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// A whole run on the Linux files over the catalog of an earlier run, which the listing names
// as kolpent lists it, under its name, in small letters and through a link: the earlier
// catalog is the one the new report replaces, so it is never read as a document, whether the
// documents are read ahead or one after the other; the new one takes its rights.
TEST(ReplacementFile, AWholeRunReplacesTheEarlierCatalogWithoutReadingItAsADocument) {
  for (bool readAhead : {false, true}) {
    SCOPED_TRACE(readAhead ? "read ahead" : "one after the other");
    TempDirectory dir{"kolp-replace"};
    writeFile(dir / "CATALOG", "..the catalog of an earlier run\r\nSubject: an earlier run\r\n\x1a");
    ASSERT_EQ(::chmod((dir / "CATALOG").c_str(), 0600), 0);
    fs::create_symlink("CATALOG", dir / "LINK.TXT");
    writeFile(dir / "MEMO.TXT", "Subject: a memo\r\n\x1a");
    writeFile(dir / "DIRLIST",
              "CATALOG           4096   4-21-88   9:00a\r\n"
              "catalog           4096   4-21-88   9:00a\r\n"
              "LINK     TXT      4096   4-21-88   9:00a\r\n"
              "MEMO     TXT        18   4-21-88   9:00a\r\n\x1a");
    PassFilesSettings settings;
    settings.directory = dir.path();
    if (readAhead) settings.readAhead = readAheadSettings(nullptr);
    PassFiles files(settings);
    RunOutcome outcome = runDecliningEverything(files.files(), files.searches()).outcome;
    EXPECT_EQ(outcome.end, EndKind::normal);
    EXPECT_FALSE(outcome.catalogLeftAsItWas);
    const std::string lines =
        " \r\n \r\n   FILE IDENTIFICATION LIST / IN FILE ORDER, As of 04-22-1988      Page  1\r\n \r\n"
        "MEMO    .TXT:a memo\r\n\x1a";
    const std::string catalog = readFile(dir / "CATALOG");
    EXPECT_EQ(catalog.substr(0, lines.size()), lines);
    EXPECT_EQ(catalog.size(), 128u);
    struct stat info {};
    ASSERT_EQ(::stat((dir / "CATALOG").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    EXPECT_EQ(entriesOf(dir), (std::vector<std::string>{"CATALOG", "DIRLIST", "LINK.TXT", "MEMO.TXT"}));
  }
}


}  // namespace
}  // namespace kolp
