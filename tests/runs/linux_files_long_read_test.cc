// Documents that are long to read on the Linux file layer: a sparse disk image of 20 GB in
// a documents folder, whose holes are skipped rather than read, with the same lines and the
// same catalog as a file that holds its zero bytes for real.

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "driver/program_driver.h"
#include "testing/declined_run.h"
#include "testing/memory_files.h"
#include "testing/temp_directory.h"
#include "platform/linux/files/linux_files.h"
#include "runtime/files/text_file.h"

namespace kolp {
namespace {

constexpr off_t gigabyte = off_t{1} << 30;

// The bytes this process has taken in with read calls so far (the kernel's own count).
std::int64_t bytesReadSoFar() {
  std::ifstream io("/proc/self/io");
  std::string key;
  std::int64_t value = 0;
  while (io >> key >> value) {
    if (key == "rchar:") return value;
  }
  ADD_FAILURE() << "no rchar in /proc/self/io";
  return 0;
}

// A file of `size` bytes that holds the given pieces at their offsets and nothing (a hole)
// anywhere else.
void writeSparseFile(const std::string& path, const std::map<off_t, std::string>& pieces, off_t size) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0) << path;
  for (const auto& [offset, bytes] : pieces) {
    ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), offset), static_cast<ssize_t>(bytes.size()));
  }
  ASSERT_EQ(::ftruncate(fd, size), 0);
  ::close(fd);
}

// The same pieces with a few kilobytes of real zero bytes for each hole: zero bytes are dropped
// inside a line, so any run of them reads like any other.
std::string denseEquivalent(const std::map<off_t, std::string>& pieces, bool trailingHole) {
  std::string bytes;
  for (const auto& [offset, piece] : pieces) {
    if (offset > 0) bytes += std::string(5000, '\0');
    bytes += piece;
  }
  if (trailingHole) bytes += std::string(5000, '\0');
  return bytes;
}

std::vector<std::string> linesOf(HostFiles& host, const char* name) {
  FileSet files(host);
  files.openInput(1, name);
  std::vector<std::string> lines;
  while (!files.atEnd(1) && lines.size() < 100) lines.push_back(files.readLine(1).bytes());
  return lines;
}

// Data at the start, in the middle and near the end of 20 GB, a CR before one hole and an LF
// after it (the zero bytes between make them two line ends), and a hole to the end: only the
// data are read, and the lines are those of the same data with real zero bytes between them.
TEST(LinuxFilesLongReads, SkipsTheHolesOfASparseFileAndReadsTheSameLines) {
  TempDirectory dir{"kolp-sparse"};
  const std::map<off_t, std::string> pieces = {
      {0, "A"}, {10 * gigabyte, "B\r\nC\r"}, {15 * gigabyte + 4096, "\nD\r\n"}};
  writeSparseFile(dir / "DISK.IMG", pieces, 20 * gigabyte);
  writeFile(dir / "DENSE.IMG", denseEquivalent(pieces, true));
  LinuxFiles host(dir.path());
  const std::vector<std::string> expected = {"AB", "C", "", "D", ""};
  EXPECT_EQ(linesOf(host, "DENSE.IMG"), expected);

  std::int64_t before = bytesReadSoFar();
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(linesOf(host, "DISK.IMG"), expected);
  auto took = std::chrono::steady_clock::now() - start;
  EXPECT_LT(bytesReadSoFar() - before, 1 << 20) << "the holes were read";
  EXPECT_LT(took, std::chrono::seconds(5));
}

// What a whole run over the directory leaves, on the Linux file layer or in memory.
std::string catalogOfRun(HostFiles& files, const std::function<std::string()>& catalog) {
  DeclinedRun run = runDecliningEverything(files);
  EXPECT_EQ(run.outcome.end, EndKind::normal);
  EXPECT_TRUE(run.reachedPrintOffer) << "the run did not reach the print offer";
  return catalog();
}

// A 20 GB sparse disk image among the documents, whose one line of data lies past its holes:
// the pass costs what the data cost and gives the catalog that the same directory gives with
// the holes as a few real zero bytes.
TEST(LinuxFilesLongReads, ASparseDiskImageOfTwentyGigabytesCostsNoMoreThanItsData) {
  TempDirectory dir{"kolp-sparse"};
  const std::string listing =
      "A        TXT        6  12-24-26  10:00a\r\n"
      "DISK     IMG 21474836480  12-24-26  10:01a\r\n"
      "Z        TXT        6  12-24-26  10:02a\r\n\x1a";
  const std::map<off_t, std::string> pieces = {{20 * gigabyte, "Subject: found past 20 GB\r\n"}};
  writeFile(dir / "DIRLIST", listing);
  writeFile(dir / "A.TXT", "..a\r\n");
  writeFile(dir / "Z.TXT", "..z\r\n");
  writeSparseFile(dir / "DISK.IMG", pieces, 20 * gigabyte + 64);

  MemoryFiles dense;
  dense.put("DIRLIST", listing);
  dense.put("A.TXT", "..a\r\n");
  dense.put("Z.TXT", "..z\r\n");
  dense.put("DISK.IMG", denseEquivalent(pieces, true));
  std::string expected = catalogOfRun(dense, [&] { return dense.contents("CATALOG").value_or(""); });
  ASSERT_NE(expected.find("DISK    .IMG:found past 20 GB"), std::string::npos) << expected;

  LinuxFiles host(dir.path());
  std::int64_t before = bytesReadSoFar();
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(catalogOfRun(host, [&] { return readFile(dir / "CATALOG"); }), expected);
  auto took = std::chrono::steady_clock::now() - start;
  EXPECT_LT(bytesReadSoFar() - before, 1 << 20) << "the holes were read";
  EXPECT_LT(took, std::chrono::seconds(5));
}

}  // namespace
}  // namespace kolp
