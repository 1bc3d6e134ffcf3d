#include "platform/linux/files/pending_listing.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/linux/files/linux_files.h"
#include "platform/linux/files/replacement_file.h"
#include "runtime/files/short_file_name.h"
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

// The new listing as kolpent leaves it: written beside DIRLIST and let go under its hidden name.
std::string writtenBeside(const TempDirectory& dir, const std::string& bytes) {
  const int directory = ::open(dir.path().c_str(), O_PATH | O_DIRECTORY);
  std::string hidden;
  {
    ReplacementFile replacement;
    int fd = -1;
    EXPECT_EQ(replacement.create(directory, "DIRLIST", fd), 0);
    EXPECT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    hidden = replacement.keepHidden().value_or("");
    ::close(fd);
  }
  ::close(directory);
  return hidden;
}

std::string readThrough(LinuxFiles& files, const char* name) {
  std::unique_ptr<HostFile> file;
  if (files.openForReading(*parseShortFileName(Text(name)), file) != FileFailure::none) return "(not found)";
  std::string bytes;
  Block block;
  for (int count = 0; file->readBlocks(block, count) == FileFailure::none && count > 0;) {
    bytes.append(reinterpret_cast<const char*>(block.data()), static_cast<std::size_t>(count));
  }
  return bytes;
}

TEST(PendingListing, KnowsOnlyTheHiddenNamesKolpentGivesTheListing) {
  for (const char* name : {".DIRLIST.1.0", ".DIRLIST.4294967295.99", ".DIRLIST.0.0"}) {
    EXPECT_TRUE(PendingListing::isItsName(name)) << name;
  }
  for (const char* name : {"DIRLIST", ".DIRLIST", ".DIRLIST.1", ".DIRLIST.1.", ".DIRLIST..0", ".DIRLIST.1.0.0",
                           ".DIRLIST.x.0", ".DIRLIST.1.0/x", "../.DIRLIST.1.0", "./.DIRLIST.1.0", ".CATALOG.1.0",
                           ".dirlist.1.0", ".DIRLIST.-1.0", ".DIRLIST.12345678901234567890.0", ""}) {
    EXPECT_FALSE(PendingListing::isItsName(name)) << name;
  }
}

// Kept under its hidden name by the program that wrote it, the listing is another program's
// to name or to let go; a listing let go is removed, and DIRLIST stays as it was.
TEST(PendingListing, TakesTheNameDirlistOrIsRemoved) {
  for (bool takesName : {true, false}) {
    SCOPED_TRACE(takesName ? "named" : "let go");
    TempDirectory dir{"kolp-listing"};
    writeFile(dir.path() / "DIRLIST", "the earlier listing\r\n\x1a");
    const std::string hidden = writtenBeside(dir, "the new listing\r\n\x1a");
    ASSERT_TRUE(PendingListing::isItsName(hidden)) << hidden;
    EXPECT_EQ(entriesOf(dir), (std::vector<std::string>{hidden, "DIRLIST"}));
    {
      PendingListing listing(dir.str(), hidden);
      EXPECT_EQ(listing.nameOnDisk(), hidden);
      if (takesName) {
        ASSERT_EQ(listing.takeName(), 0);
        EXPECT_EQ(listing.takeName(), 0) << "once";
        EXPECT_EQ(listing.nameOnDisk(), "DIRLIST");
      }
    }
    EXPECT_EQ(entriesOf(dir), std::vector<std::string>{"DIRLIST"});
    EXPECT_EQ(readFile(dir.path() / "DIRLIST"), takesName ? "the new listing\r\n\x1a" : "the earlier listing\r\n\x1a");
  }
}

// Read wherever the program reads DIRLIST, in any spelling that finds it, until it has the name.
TEST(PendingListing, IsReadAsDirlistUntilItTakesTheName) {
  TempDirectory dir{"kolp-listing"};
  writeFile(dir.path() / "DIRLIST", "the earlier listing\r\n\x1a");
  PendingListing listing(dir.str(), writtenBeside(dir, "the new listing\r\n\x1a"));
  LinuxFiles files(dir.str());
  EXPECT_EQ(readThrough(files, "DIRLIST"), "the earlier listing\r\n\x1a") << "not told of it yet";
  files.readListingFrom(listing);
  EXPECT_EQ(readThrough(files, "DIRLIST"), "the new listing\r\n\x1a");
  EXPECT_EQ(readThrough(files, "dirlist"), "the new listing\r\n\x1a");
  EXPECT_EQ(readThrough(files, "C:DIRLIST"), "the new listing\r\n\x1a");
  EXPECT_TRUE(files.versionOf(*parseShortFileName(Text("DIRLIST"))).has_value());
  ASSERT_EQ(listing.takeName(), 0);
  EXPECT_EQ(readThrough(files, "DIRLIST"), "the new listing\r\n\x1a");

  // Without a DIRLIST yet, the listing is what DIRLIST is.
  TempDirectory first{"kolp-listing"};
  PendingListing fresh(first.str(), writtenBeside(first, "the first listing\r\n\x1a"));
  LinuxFiles firstFiles(first.str());
  firstFiles.readListingFrom(fresh);
  EXPECT_EQ(readThrough(firstFiles, "DIRLIST"), "the first listing\r\n\x1a");
}

// Under the hidden name only a regular file is ever read or renamed: a link planted there
// (to DIRLIST, or to a file outside) is neither followed nor removed, and DIRLIST reads as
// not found, as a missing listing does.
TEST(PendingListing, NeverReadsOrRenamesALinkUnderItsName) {
  TempDirectory dir{"kolp-listing"};
  TempDirectory elsewhere{"kolp-listing"};
  writeFile(dir.path() / "DIRLIST", "the earlier listing\r\n\x1a");
  writeFile(elsewhere.path() / "SECRET", "not a listing\r\n");
  fs::create_symlink(elsewhere.path() / "SECRET", dir.path() / ".DIRLIST.7.0");
  fs::create_symlink("DIRLIST", dir.path() / ".DIRLIST.7.1");
  for (const char* hidden : {".DIRLIST.7.0", ".DIRLIST.7.1", ".DIRLIST.7.2"}) {
    SCOPED_TRACE(hidden);
    {
      PendingListing listing(dir.str(), hidden);
      LinuxFiles files(dir.str());
      files.readListingFrom(listing);
      EXPECT_EQ(readThrough(files, "DIRLIST"), "(not found)");
      EXPECT_NE(listing.takeName(), 0);
    }
    EXPECT_EQ(readFile(dir.path() / "DIRLIST"), "the earlier listing\r\n\x1a");
  }
  EXPECT_EQ(entriesOf(dir), (std::vector<std::string>{".DIRLIST.7.0", ".DIRLIST.7.1", "DIRLIST"}));
  EXPECT_THROW(PendingListing(dir.str(), "../DIRLIST"), std::invalid_argument);
}

}  // namespace
}  // namespace kolp
