// The Linux files carrying the program's text files: lines, UTF-8 decisions, the report
// written and not read back, a full disk, met through the program's own file set.
#include "platform/linux/files/linux_files.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "testing/column_name.h"
#include "testing/memory_files.h"
#include "testing/file_size_limit.h"
#include "testing/process_entries.h"
#include "testing/numbered.h"
#include "testing/temp_directory.h"
#include "platform/host_names.h"
#include "testing/raised_code.h"
#include "base/file_chunk.h"
#include "base/run_error.h"
#include "runtime/files/short_file_name.h"
#include "runtime/files/text_file.h"

namespace kolp {
namespace {

namespace fs = std::filesystem;



// The Linux directory with the program's set of open files over it.
struct LinuxHostFilesAndSet {
  explicit LinuxHostFilesAndSet(const TempDirectory& dir) : host(dir.path()), files(host) {}
  LinuxFiles host;
  FileSet files;
};

// The document's lines come out the same across the ends of the read-ahead.
TEST(LinuxFiles, GivesTheLinesAcrossTheEndsOfTheReadAhead) {
  TempDirectory dir{"kolp-files"};
  std::string bytes;
  std::vector<std::string> lines;
  for (int i = 0; bytes.size() < 9000; ++i) {
    lines.push_back(std::string(static_cast<std::size_t>(i % 97 + 3), static_cast<char>('A' + i % 26)));
    bytes += lines.back() + (i % 5 == 0 ? "\r" : "\r\n");  // some CRs without their LF
  }
  writeFile(dir / "LONG.DOC", bytes);
  ASSERT_NE(bytes.size() % blockSize, 0U);
  lines.push_back("");  // the zero bytes that complete the last block
  LinuxHostFilesAndSet linux(dir);
  linux.files.openInput(1, "LONG.DOC");
  std::vector<std::string> read;
  while (!linux.files.atEnd(1)) read.push_back(linux.files.readLine(1).bytes());
  EXPECT_EQ(read, lines);
}

// The Linux files tell whether a file is a UTF-8 text from the first chunk they read, on the
// thread that opened it; the program's files tell it from the first blocks of a host that
// does not. Both must give the same answer for every start, at the ends of the chunk too.
TEST(LinuxFiles, TellsAUtf8TextAsTheProgramsFilesTellItFromTheBlocks) {
  const std::string accent = "R\xc3\xa9union du comit\xc3\xa9\n";
  const std::string euro = "\xe2\x82\xac";
  auto padded = [](std::string text, std::size_t size) {
    text.resize(size, 'x');
    return text;
  };
  const std::vector<std::pair<const char*, std::string>> starts = {
      {"plain ASCII", "Subject: figures\r\n"},
      {"UTF-8 accents", accent},
      {"a PC letter", "Caf\x82 au lait\r\n"},
      {"a UTF-8 character cut by the end of the chunk", padded(accent, 4095) + euro + "after"},
      {"a file of exactly one chunk", padded(accent, 4096)},
      {"a character cut by the end of a file shorter than a chunk", padded(accent, 4000) + "\xe2\x82"},
      {"a character cut by the end of a file of one chunk", padded(accent, 4094) + "\xe2\x82"},
      {"a Ctrl-Z before the first long character", "memo\r\n\x1a" + accent},
      {"a byte-order mark alone", "\xef\xbb\xbf"},
      {"WordStar's soft line ends", "word\x8d\nnext\r\n"},
  };
  for (const auto& [what, bytes] : starts) {
    SCOPED_TRACE(what);
    TempDirectory dir{"kolp-files"};
    writeFile(dir / "DOC.TXT", bytes);
    LinuxHostFilesAndSet linux(dir);
    MemoryFiles memory;
    memory.put("DOC.TXT", bytes);
    FileSet fromBlocks(memory);
    linux.files.openInput(1, "DOC.TXT");
    fromBlocks.openInput(1, "DOC.TXT");
    EXPECT_EQ(linux.files.encoding(1), fromBlocks.encoding(1));
  }
}

// The report being written is not taken for a document under any name that leads to it, nor
// is the earlier one it is to replace, which stands under its name until then.
TEST(LinuxFiles, DoesNotReadBackTheReportWhileItIsWritten) {
  TempDirectory dir{"kolp-files"};
  writeFile(dir / "OTHER", "other");
  writeFile(dir / "CATALOG", "..the catalog of an earlier run\r\n");
  LinuxFiles host(dir.path());
  FileSet files(host);
  files.openOutput(2, "CATALOG");
  fs::create_hard_link(dir / "CATALOG", dir / "HARDLINK");
  fs::create_symlink("CATALOG", dir / "SOFTLINK");
  for (const char* name : {"CATALOG", "b:catalog", "HARDLINK", "SOFTLINK"}) {
    EXPECT_EQ(raisedCode([&] { files.openInput(1, name); }), 55) << name;
    EXPECT_FALSE(files.isOpen(1)) << name;
  }
  files.openInput(1, "OTHER");
  EXPECT_EQ(files.readLine(1), Text("other"));
}

// Once the report has blocks on the disk, a document is taken for the report only when it is
// the report: beginning with the same bytes is not enough.
TEST(LinuxFiles, TellsTheReportFromADocumentThatBeginsLikeIt) {
  TempDirectory dir{"kolp-files"};
  LinuxHostFilesAndSet host(dir);
  std::string firstBlock(blockSize, 'R');
  host.files.openOutput(2, "CATALOG");
  host.files.writeText(2, Text(firstBlock + "more"));  // the first block is on the disk
  // Until it is complete the report has no name in the directory; it is linked under one
  // here through the descriptor this process writes it by.
  ASSERT_TRUE(fs::is_empty(dir.path()));
  std::optional<std::string> beingWritten;
  for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
    std::error_code ignored;
    const std::string target = fs::read_symlink(entry.path(), ignored).string();
    if (target.rfind(dir.str() + "/", 0) == 0) beingWritten = entry.path().string();
  }
  ASSERT_TRUE(beingWritten.has_value());
  ASSERT_EQ(::linkat(AT_FDCWD, beingWritten->c_str(), AT_FDCWD, (dir / "HARDLINK").c_str(), AT_SYMLINK_FOLLOW), 0);
  writeFile(dir / "LOOKALIK", firstBlock + "\r\nits own\r\n");
  writeFile(dir / "SHORT", firstBlock.substr(0, 100));
  EXPECT_EQ(raisedCode([&] { host.files.openInput(1, "HARDLINK"); }), 55);
  for (const char* document : {"LOOKALIK", "SHORT"}) {
    EXPECT_EQ(raisedCode([&] { host.files.openInput(1, document); }), 0) << document;
    host.files.closeFile(1);
  }
}

// While the listing is open the report is opened for output beside entries of other
// spellings: a subdirectory "catalog", or a "Catalog" that is a link to the listing itself.
// Neither is the report, so neither stops the run or is touched.
TEST(LinuxFiles, OpensTheReportBesideTheListingWhateverOtherSpellingsHold) {
  for (bool linkToListing : {false, true}) {
    SCOPED_TRACE(linkToListing ? "Catalog -> DIRLIST" : "a subdirectory catalog");
    TempDirectory dir{"kolp-files"};
    writeFile(dir / "DIRLIST", "A        TXT\r\n\x1a");
    if (linkToListing) {
      fs::create_symlink("DIRLIST", dir / "Catalog");
    } else {
      fs::create_directory(dir / "catalog");
    }
    LinuxHostFilesAndSet linux(dir);
    linux.files.openInput(3, "DIRLIST");
    EXPECT_EQ(raisedCode([&] { linux.files.openOutput(2, "CATALOG"); }), 0);
    EXPECT_EQ(raisedCode([&] { linux.files.writeLine(2, "A       .TXT:a"); }), 0);
    linux.files.closeAll();
    EXPECT_EQ(readFile(dir / "CATALOG").substr(0, 17), "A       .TXT:a\r\n\x1a");
    EXPECT_EQ(readFile(dir / "DIRLIST"), "A        TXT\r\n\x1a");
    if (linkToListing) {
      EXPECT_TRUE(fs::is_symlink(dir / "Catalog"));
    } else {
      EXPECT_TRUE(fs::is_directory(dir / "catalog"));
    }
  }
}

TEST(LinuxFiles, AFullDiskLeavesExactlyTheBlocksWrittenBefore) {
  TempDirectory dir{"kolp-files"};
  LinuxFiles host(dir.path());
  FileSet files(host);
  files.openOutput(2, "CATALOG");
  std::string written(3 * blockSize, 'E');
  FileSizeLimit limit(300);  // the third block fits only in part
  ASSERT_TRUE(limit.ok());
  files.writeText(2, Text(written));  // two blocks written, the third held
  EXPECT_EQ(raisedCode([&] { files.writeText(2, "F"); }), 61);
  EXPECT_FALSE(files.isOpen(2));
  // The file goes with its blocks: no CATALOG takes the name, and nothing hidden is left.
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

// The report's blocks are written many at a time where the disk has room reserved for them;
// a limit of file size is still met at the very block that passes it, wherever it lies: in
// the first batch, at a batch's edge, or far into the file.
TEST(LinuxFiles, ALimitOfFileSizeIsMetAtTheBlockThatPassesItWhereverItLies) {
  for (std::size_t limitBytes : {300UL, 64 * 1024 + 300UL, 64 * 1024UL, 200 * 1024 + 50UL}) {
    SCOPED_TRACE(limitBytes);
    TempDirectory dir{"kolp-files"};
    LinuxFiles host(dir.path());
    FileSet files(host);
    files.openOutput(2, "CATALOG");
    FileSizeLimit limit(limitBytes);
    ASSERT_TRUE(limit.ok());
    // The blocks that fit are written, and one more is held, whole.
    const std::size_t fitting = limitBytes / blockSize;
    for (std::size_t block = 0; block <= fitting; ++block) {
      ASSERT_EQ(raisedCode([&] { files.writeText(2, Text(std::string(blockSize, 'E'))); }), 0) << block;
    }
    EXPECT_EQ(raisedCode([&] { files.writeText(2, "F"); }), 61);
    EXPECT_FALSE(files.isOpen(2));
    EXPECT_TRUE(fs::is_empty(dir.path()));
  }
}

// Whatever was held back when the file takes its name is on the disk, block for block.
TEST(LinuxFiles, EveryBlockOfALongReportReachesTheDisk) {
  TempDirectory dir{"kolp-files"};
  LinuxFiles host(dir.path());
  FileSet files(host);
  files.openOutput(2, "CATALOG");
  std::string expected;
  for (int line = 0; line < 5000; ++line) {
    std::string text = numbered("D", line);
    text += "     .TXT:the line of number ";
    text += std::to_string(line);
    files.writeLine(2, Text(text));
    expected += text + "\r\n";
  }
  files.closeAll();
  const std::string catalog = readFile(dir / "CATALOG");
  ASSERT_GT(catalog.size(), 3 * 64 * 1024U);
  EXPECT_EQ(catalog.size() % blockSize, 0U);
  EXPECT_EQ(catalog.substr(0, expected.size()), expected);
  EXPECT_EQ(catalog.substr(expected.size()), std::string(catalog.size() - expected.size(), '\x1a'));
  struct stat info {};
  ASSERT_EQ(::stat((dir / "CATALOG").c_str(), &info), 0);
  EXPECT_LE(static_cast<std::size_t>(info.st_blocks) * 512, catalog.size() + 8192) << "no room left reserved past its end";
}

TEST(LinuxFiles, CarriesTheProgramsTextFilesToDiskAndBack) {
  TempDirectory dir{"kolp-files"};
  LinuxFiles host(dir.path());
  FileSet files(host);
  files.openOutput(2, "CATALOG");
  files.writeLine(2, "MEMO.TXT: a memo");
  files.closeAll();
  EXPECT_EQ(readFile(dir / "CATALOG"), "MEMO.TXT: a memo\r\n" + std::string(110, '\x1a'));
  files.openInput(1, "catalog");
  EXPECT_EQ(files.readLine(1), Text("MEMO.TXT: a memo"));
  EXPECT_TRUE(files.atEnd(1));
}


}  // namespace
}  // namespace kolp
