// kolpent's listing against kolp's own files: each name kolpent lists opens, through kolp's
// name rule, the file it was listed for.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "kolpent/kolpent_host.h"
#include "kolpent/listing.h"
#include "platform/linux/files/linux_files.h"
#include "platform/linux/files/pending_listing.h"
#include "runtime/files/short_file_name.h"
#include "testing/fixtures.h"
#include "testing/kolpent_listings.h"
#include "testing/temp_directory.h"

namespace kolp {
namespace {

namespace fs = std::filesystem;



std::string readAll(HostFile& file) {
  std::string bytes;
  Block block;
  int count = 0;
  while (file.readBlocks(block, count) == FileFailure::none && count > 0) {
    bytes.append(reinterpret_cast<const char*>(block.data()), static_cast<std::size_t>(count));
  }
  return bytes;
}

// Every file the listing names opens, through the CandidateName the listing reader builds
// and the program's Linux file layer, the host file it was listed for.
TEST(Kolpent, ListsOldDocumentsUnderNamesThatOpenThemThroughTheFileLayer) {
  TempDirectory dir{"kolpent-run"};
  const std::vector<std::pair<std::string, std::string>> copies = {
      {"pc-documents/FILES.DOC", "Files of the disk.doc"},
      {"pc-documents/READ.ME", "read.me"},
      {"pc-documents/LITL-ADA.DOC", "LITL-ADA.DOC"},
      {"lf-documents/CPMZ100.NOT", "cpmz100.not"},
      {"pc-documents/FANLED.DOC", "fan.led.notes.doc"},
      {"pc-documents/MEMO1981.SIG", "Memo1981.sig"}};
  for (const auto& [from, to] : copies) fs::copy_file(fixturePath(from), dir.path() / to);
  // Two names that differ only in letter case.
  writeFile(dir.path() / "files.doc", "Subject: the small one\r\n\x1a");
  writeFile(dir.path() / "FILES.DOC", "Subject: the one in capitals\r\n\x1a");
  fs::create_directory(dir.path() / "archive");
  makeDirlist(dir.path());

  LinuxFiles files(dir.str());
  std::vector<std::string> opened;
  for (const auto& line : namingLines(dirlistLines(dir.path()))) {
    const Text field = leftOf(Text(std::string_view(line)), 12);
    const Text candidate = leftOf(field, 8) + "." + rightOf(field, 3);
    const auto name = parseShortFileName(candidate);
    ASSERT_TRUE(name) << line;
    std::unique_ptr<HostFile> file;
    if (files.openForReading(*name, file) != FileFailure::none) {
      opened.push_back("(not opened) " + candidate.bytes());
      continue;
    }
    const std::string bytes = readAll(*file);
    std::string openedName = "(no such file)";
    for (const auto& e : fs::directory_iterator(dir.path())) {
      if (fs::is_regular_file(e.path()) && readFile(e.path()) == bytes) openedName = e.path().filename().string();
    }
    opened.push_back(candidate.bytes() + " " + openedName);
  }
  EXPECT_EQ(opened, (std::vector<std::string>{
                        "(not opened) ARCHIVE .   ",  // a subdirectory
                        "CPMZ100 .NOT cpmz100.not",
                        "DIRLIST .    DIRLIST",
                        "FANLED~1.DOC fan.led.notes.doc",
                        "FILES   .DOC FILES.DOC",
                        "FILESO~1.DOC Files of the disk.doc",
                        "FILES~1 .DOC files.doc",
                        "LITL-ADA.DOC LITL-ADA.DOC",
                        "MEMO1981.SIG Memo1981.sig",
                        "READ    .ME  read.me",
                    }));
}

// One rule for symbolic links in both programs: a link counts when it leads, by whatever path
// it spells, to a regular file that stands in this directory itself. kolpent lists exactly
// those links, under the size of the file they lead to, and the program's file layer reads
// exactly those; every other link is neither listed nor read.
TEST(Kolpent, ListsAndReadsALinkOnlyWhenItLeadsToARegularFileOfTheDirectoryItself) {
  TempDirectory dir{"kolpent-run"};
  TempDirectory outside{"kolpent-run"};
  const std::string here = fs::canonical(dir.path()).string();
  const std::string hereName = fs::path(here).filename().string();
  writeFile(dir.path() / "REAL.TXT", "..real\r\n\x1a");
  fs::create_directory(dir.path() / "sub");
  writeFile(dir.path() / "sub" / "IN.TXT", "..inside a subdirectory\r\n\x1a");
  writeFile(outside.path() / "SECRET.TXT", "..outside\r\n\x1a");
  struct Case {
    const char* link;
    std::string target;
    bool counts;
  };
  const std::vector<Case> cases = {
      {"LINK.TXT", "REAL.TXT", true},
      {"DOTSELF.TXT", "./REAL.TXT", true},
      {"ABSSELF.TXT", here + "/REAL.TXT", true},
      {"RELSELF.TXT", "../" + hereName + "/REAL.TXT", true},
      {"VIASUB.TXT", "sub/../REAL.TXT", true},
      {"CHAIN.TXT", "ABSSELF.TXT", true},  // a link to a link that counts
      {"TOSUB.TXT", "sub/IN.TXT", false},
      {"SUBDIR", "sub", false},
      {"PASSWD.TXT", "/etc/passwd", false},
      {"UP.TXT", "../" + outside.path().filename().string() + "/SECRET.TXT", false},
      {"ABSOUT.TXT", (outside.path() / "SECRET.TXT").string(), false},
      {"ENV.TXT", "/proc/self/environ", false},
      {"TOUP.TXT", "UP.TXT", false},  // a link to a link that leads out
      {"DANGLING.TXT", "MISSING.TXT", false},
      {"LOOP.TXT", "LOOP.TXT", false},
  };
  for (const Case& c : cases) fs::create_symlink(c.target, dir.path() / c.link);
  makeDirlist(dir.path());

  std::map<std::string, std::string> listed;  // name columns -> size or <DIR>, unpadded
  for (const auto& line : namingLines(dirlistLines(dir.path()))) {
    std::string size = line.substr(12, 10);
    size.erase(0, size.find_first_not_of(' '));
    listed[line.substr(0, 12)] = size.substr(0, size.find(' '));
  }
  EXPECT_EQ(listed["REAL     TXT"], "9");
  EXPECT_EQ(listed["SUB         "], "<DIR>");
  LinuxFiles files(dir.str());
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.link) + " -> " + c.target);
    const auto name = parseShortFileName(Text(std::string_view(c.link)));
    ASSERT_TRUE(name);
    // The 8 name and 3 extension columns, as a listing line shows them with a blank between.
    const std::string columns = std::string(name->columns.begin(), name->columns.begin() + 8) + " " +
                                std::string(name->columns.begin() + 8, name->columns.end());
    if (c.counts) {
      EXPECT_EQ(listed.count(columns), 1u) << "not listed as " << columns;
      EXPECT_EQ(listed[columns], "9") << "listed with the size of the file it leads to";
    } else {
      EXPECT_EQ(listed.count(columns), 0u) << "listed as " << columns;
    }
    std::unique_ptr<HostFile> file;
    const FileFailure opened = files.openForReading(*name, file);
    EXPECT_EQ(opened, c.counts ? FileFailure::none : FileFailure::notFound);
    if (opened == FileFailure::none) {
      EXPECT_EQ(readAll(*file), "..real\r\n\x1a");
    } else {
      EXPECT_EQ(files.failureReason(),
                "cannot open " + std::string(c.link) + ": a link to no regular file of this directory");
    }
  }
}


}  // namespace
}  // namespace kolp
