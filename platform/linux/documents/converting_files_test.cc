#include "platform/linux/documents/converting_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "testing/column_name.h"
#include "testing/process_entries.h"
#include "testing/settled_files.h"
#include "testing/temp_directory.h"

namespace kolp {
namespace {

namespace fs = std::filesystem;

// Every byte a file gives, read in blocks as the program reads it.
std::string bytesOf(HostFile& file) {
  std::string bytes;
  Block block{};
  for (int got = -1; got != 0 && bytes.size() < (1U << 20);) {
    if (file.readBlocks(block, got) != FileFailure::none) return bytes + "<failed>";
    bytes.append(block.begin(), block.begin() + got);
  }
  return bytes;
}

// The two ways a document is opened, the pass's own and the two halves of a worker's.
std::string openedByPass(ConvertingFiles& files, const char* name) {
  std::unique_ptr<HostFile> file;
  if (files.openForReading(dosName(name), file) != FileFailure::none) return "<not opened>";
  return bytesOf(*file);
}

std::string openedAhead(ConvertingFiles& files, const char* name, ReadyDocument& made) {
  std::optional<StartedOpen> started = files.startOpen(dosName(name));
  if (!started) return "<not started>";
  std::optional<ReadyDocument> ready = files.finishOpen(std::move(*started));
  if (!ready || !ready->file) return "<not made ready>";
  const std::string bytes = bytesOf(*ready->file);
  made = std::move(*ready);
  return bytes;
}

// A letter of a word processor reads as its text both ways, without a first chunk of its
// bytes, and made ready ahead holds no descriptor (the pass may not use a worker's); a text file reads as its bytes, with its chunk, and lying whole in it, lets its
// descriptor go when it is made ready ahead.
TEST(ConvertingFiles, ReadsADocumentAsItsTextEitherWayAndATextFileAsItsBytes) {
  TempDirectory dir{"kolp-converting"};
  fs::copy_file(fs::path(KOLP_DOCUMENTS_TESTDATA) / "subject.odt", dir / "LETTER.ODT");
  writeFile(dir / "MEMO.TXT", "Subject: a memo\r\n\x1a");
  letTheFilesSettle();
  LinuxFiles disk(dir.str());
  ReaderProcesses readers;
  ConvertingFiles files(disk, readers);
  const std::string letter = openedByPass(files, "LETTER.ODT");
  EXPECT_NE(letter.find("Roof repairs"), std::string::npos) << letter;
  EXPECT_EQ(letter.find("PK"), std::string::npos) << "read as its text, not its archive";
  const int beforeLetter = processEntries("fd");  // the reader process's socket among them
  ReadyDocument madeLetter;
  EXPECT_EQ(openedAhead(files, "LETTER.ODT", madeLetter), letter);
  EXPECT_TRUE(madeLetter.whole);
  EXPECT_TRUE(madeLetter.firstChunk.empty());
  EXPECT_EQ(madeLetter.descriptor, -1);
  EXPECT_EQ(processEntries("fd"), beforeLetter) << "a document read as its text holds no descriptor";

  EXPECT_EQ(openedByPass(files, "MEMO.TXT"), "Subject: a memo\r\n\x1a");
  const int before = processEntries("fd");
  ReadyDocument madeMemo;
  EXPECT_EQ(openedAhead(files, "MEMO.TXT", madeMemo), "Subject: a memo\r\n\x1a");
  EXPECT_EQ(std::string(madeMemo.firstChunk.begin(), madeMemo.firstChunk.end()), "Subject: a memo\r\n\x1a");
  EXPECT_EQ(madeMemo.descriptor, -1);
  EXPECT_EQ(processEntries("fd"), before) << "a text whole in its chunk holds no descriptor";
}

}  // namespace
}  // namespace kolp
