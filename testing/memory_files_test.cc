#include "testing/memory_files.h"
#include "testing/column_name.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace kolp {
namespace {

// The bytes of the file the name opens, or nothing when it opens none.
std::optional<std::string> opened(MemoryFiles& disk, const std::string& eleven) {
  std::unique_ptr<HostFile> file;
  if (disk.openForReading(nameInColumns(eleven), file) != FileFailure::none) return std::nullopt;
  std::string bytes;
  Block block{};
  for (int got = blockSize; got == blockSize;) {
    if (file->readBlocks(block, got) != FileFailure::none) break;
    bytes.append(block.begin(), block.begin() + got);
  }
  return bytes;
}

// The name rule meets the directory as it stands at each open, whatever was put, removed or
// created before.
TEST(MemoryFiles, FindsFilesByTheNameRuleAsTheDirectoryStandsNow) {
  MemoryFiles disk;
  disk.put("notes", "small");
  EXPECT_EQ(opened(disk, "NOTES      "), "small");
  disk.put("NOTES", "capitals");
  EXPECT_EQ(opened(disk, "NOTES      "), "capitals");
  disk.remove("NOTES");
  EXPECT_EQ(opened(disk, "NOTES      "), "small");
  disk.put("Quarterly report.txt", "long");
  EXPECT_EQ(opened(disk, "QUARTE~1TXT"), "long");
  disk.remove("notes");
  disk.remove("notes");  // a second removal changes nothing
  EXPECT_EQ(opened(disk, "NOTES      "), std::nullopt);
  // A subdirectory is an entry the rule finds, and opens nothing; the file beside it in
  // other letters is not reached through it.
  disk.putDirectory("ARCHIVE");
  disk.put("archive", "a file");
  EXPECT_EQ(opened(disk, "ARCHIVE    "), std::nullopt);
  std::unique_ptr<HostFile> created;
  ASSERT_EQ(disk.createForWriting(nameInColumns("catalog    "), created), FileFailure::none);
  Block block{};
  block.fill('R');
  ASSERT_EQ(created->writeBlock(block), FileFailure::none);
  EXPECT_EQ(opened(disk, "CATALOG    "), std::nullopt) << "a file being written has no name yet";
  ASSERT_EQ(created->keepUnderName(), FileFailure::none);
  EXPECT_EQ(opened(disk, "CATALOG    "), std::string(blockSize, 'R'));
}

}  // namespace
}  // namespace kolp
