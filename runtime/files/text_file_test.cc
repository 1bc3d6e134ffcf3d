#include "runtime/files/text_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "runtime/files/text_input.h"
#include "testing/memory_files.h"
#include "testing/raised_code.h"
#include "testing/room_files.h"
#include "base/run_error.h"
#include "runtime/end/program_end.h"

namespace kolp {
namespace {

using namespace std::string_literals;

// Every line of a file, read the way the program does: atEnd before each readLine.
std::vector<std::string> readAllLines(FileSet& files, FileNumber n) {
  std::vector<std::string> lines;
  while (!files.atEnd(n)) lines.push_back(files.readLine(n).bytes());
  return lines;
}

// The same, every line read into the one text.
std::vector<std::string> readAllLinesIntoOneText(FileSet& files, FileNumber n) {
  std::vector<std::string> lines;
  Text line("left over from before");
  while (!files.atEnd(n)) {
    files.readLine(n, line);
    lines.push_back(line.bytes());
  }
  return lines;
}

// How the host's files hand their blocks out: copied into the text's room, or in rooms of
// their own.
enum class Rooms { copied, handedOver };

// The files of the disk, their blocks handed out that way.
class DiskFiles {
 public:
  DiskFiles(MemoryFiles& disk, Rooms rooms) : disk_(disk), roomFiles_(disk), rooms_(rooms) {}
  HostFiles& host() { return rooms_ == Rooms::handedOver ? static_cast<HostFiles&>(roomFiles_) : disk_; }
  const RoomFiles& roomFiles() const { return roomFiles_; }

 private:
  MemoryFiles& disk_;
  RoomFiles roomFiles_;
  Rooms rooms_;
};

struct ReadCase {
  const char* what;
  std::string bytes;
  std::vector<std::string> lines;
};

void PrintTo(const ReadCase& c, std::ostream* out) { *out << c.what; }

class TextFileReading : public ::testing::TestWithParam<ReadCase> {};

TEST_P(TextFileReading, GivesTheLinesOfThePcTextFile) {
  const ReadCase& c = GetParam();
  MemoryFiles disk;
  disk.put("DOC", c.bytes);
  FileSet files(disk);
  files.openInput(1, "DOC");
  EXPECT_EQ(readAllLines(files, 1), c.lines) << c.what;
  EXPECT_TRUE(files.atEnd(1)) << c.what;  // stays at its end
  EXPECT_EQ(raisedCode([&] { files.readLine(1); }), 62) << c.what;
  // Read into one text, line after line, the lines are the same.
  files.closeFile(1);
  files.openInput(1, "DOC");
  EXPECT_EQ(readAllLinesIntoOneText(files, 1), c.lines) << c.what;
}

// The same lines, whether the host hands out one block a read, three, or as many as the
// read-ahead takes, and whether it copies them or hands over the room it read them into.
TEST_P(TextFileReading, GivesTheSameLinesWhenTheHostHandsOutManyBlocksAtOnce) {
  const ReadCase& c = GetParam();
  for (Rooms rooms : {Rooms::copied, Rooms::handedOver}) {
    for (int blocksAtOnce : {1, 3, 32}) {
      SCOPED_TRACE(::testing::Message() << c.what << ", " << blocksAtOnce << " blocks a read"
                                        << (rooms == Rooms::handedOver ? ", in the files' rooms" : ""));
      MemoryFiles disk;
      disk.serveBlocksAtOnce(blocksAtOnce);
      disk.put("DOC", c.bytes);
      DiskFiles host(disk, rooms);
      FileSet files(host.host());
      files.openInput(1, "DOC");
      EXPECT_EQ(readAllLines(files, 1), c.lines);
      EXPECT_TRUE(files.atEnd(1));
      EXPECT_EQ(raisedCode([&] { files.readLine(1); }), 62);
      EXPECT_EQ(host.roomFiles().handedOver.empty(), rooms == Rooms::copied);
    }
  }
}

// The bytes of a text in memory, a chunk a read, as a source of blocks for the text input
// alone.
class BytesInMemory : public BlockSource {
 public:
  explicit BytesInMemory(std::string bytes) : bytes_(std::move(bytes)) {}
  FileFailure readBlocks(std::span<std::uint8_t> room, int& bytesRead) override {
    const std::size_t count = std::min(room.size(), bytes_.size() - at_);
    std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(at_), count, room.begin());
    at_ += count;
    bytesRead = static_cast<int>(count);
    return FileFailure::none;
  }

 private:
  std::string bytes_;
  std::size_t at_ = 0;
};

// The same lines from the text input over the bytes in memory, as the description search of a
// document's first chunk reads them ahead of the pass, without a file set or a host.
TEST_P(TextFileReading, GivesTheSameLinesFromTheTextInputOverBytesInMemory) {
  const ReadCase& c = GetParam();
  BytesInMemory bytes(c.bytes);
  TextInput input(bytes);
  ASSERT_EQ(input.readFirstBlocks(std::nullopt), FileFailure::none);
  std::vector<std::string> lines;
  FileFailure failure = FileFailure::none;
  for (Text line; !input.atEnd(failure); lines.push_back(line.bytes())) {
    ASSERT_EQ(input.readLine(line), FileFailure::none) << c.what;
  }
  EXPECT_EQ(failure, FileFailure::none);
  EXPECT_EQ(lines, c.lines) << c.what;
}

// The open reads the first blocks at once, so a fault in the first block shows in the open
// and a document passed over after its open has cost that read.
TEST(TextFile, ReadsTheFirstBlocksAtTheOpen) {
  MemoryFiles disk;
  disk.put("DOC", "Caf\xc3\xa9\r\nB\r\n\x1a");
  disk.put("BAD", std::string(300, 'b'));
  disk.failRead("BAD", 0, FileFailure::mediaError);
  FileSet files(disk);
  files.openInput(1, "DOC");
  EXPECT_EQ(disk.blockReads(), 1);
  EXPECT_EQ(files.encoding(1), TextEncoding::utf8) << "told from the first blocks";
  EXPECT_EQ(readAllLines(files, 1), (std::vector<std::string>{"Caf\xc3\xa9", "B"}));
  EXPECT_EQ(disk.blockReads(), 1);
  files.closeFile(1);
  EXPECT_EQ(raisedCode([&] { files.openInput(1, "BAD"); }), 72);
}

// Lines of 98 characters and their CR LF, one shorter line at the end, `size` bytes in all
// (none or at least 2).
std::vector<std::string> fillerLines(std::size_t size) {
  std::vector<std::string> lines;
  for (; size > 200; size -= 100) lines.push_back(std::string(98, 'F'));
  if (size > 0) lines.push_back(std::string(size - 2, 'F'));
  return lines;
}

std::string withLineEnds(const std::vector<std::string>& lines) {
  std::string bytes;
  for (const std::string& line : lines) bytes += line + "\r\n";
  return bytes;
}

// The lines of a file that does not end in a whole block, with the empty line that the zero
// bytes completing its last block make.
std::vector<std::string> withPaddingLine(std::vector<std::string> lines) {
  lines.emplace_back();
  return lines;
}

// The room a file hands over is the one the text is read from, and the file takes the room
// the input had: the input of a file closed, or of one whose first read failed, passes its
// room on to the next file opened, which reads its own bytes there; a file that copies its
// blocks (the listing, say) reads into it as well. A document is read by a pass without a
// room made for it.
TEST(TextFile, PassesTheRoomItReadsIntoFromFileToFile) {
  MemoryFiles disk;
  disk.serveBlocksAtOnce(32);
  const std::string whole = withLineEnds(fillerLines(4096));
  disk.put("WHOLE", whole);
  disk.put("LONG", withLineEnds(fillerLines(9000)));
  disk.put("SHORT", "S\r\n");
  disk.put("BAD", whole);
  disk.failRead("BAD", 0, FileFailure::mediaError);
  RoomFiles rooms(disk);
  FileSet files(rooms);

  files.openInput(1, "WHOLE");
  ASSERT_EQ(rooms.handedOver.size(), 1U);
  EXPECT_EQ(readAllLines(files, 1), fillerLines(4096));
  ASSERT_EQ(rooms.handedOver.size(), 2U) << "the end is read in another chunk, of no bytes";
  EXPECT_EQ(rooms.taken[1], rooms.handedOver[0]) << "the file reads on into the room it took";
  files.closeFile(1);

  EXPECT_EQ(raisedCode([&] { files.openInput(1, "BAD"); }), 72);
  EXPECT_EQ(rooms.handedOver.size(), 2U) << "nothing handed over by a failed read";

  files.openInput(1, "LONG");
  EXPECT_EQ(rooms.taken[2], rooms.handedOver[1]) << "the room of the last file closed";
  EXPECT_EQ(readAllLines(files, 1), withPaddingLine(fillerLines(9000)));
  files.closeFile(1);

  ASSERT_EQ(rooms.handedOver.size(), 5U);

  rooms.handOver = false;
  files.openInput(1, "SHORT");
  EXPECT_EQ(readAllLines(files, 1), (std::vector<std::string>{"S", ""})) << "over the long file's bytes";
  files.closeFile(1);
  EXPECT_EQ(rooms.handedOver.size(), 5U);

  rooms.handOver = true;
  files.openInput(1, "WHOLE");
  EXPECT_EQ(rooms.taken[5], rooms.handedOver[4]) << "the room the copied blocks were read into";
  EXPECT_EQ(readAllLines(files, 1), fillerLines(4096));
}

const std::string x255(255, 'X');
const std::string y45(45, 'Y');

INSTANTIATE_TEST_SUITE_P(
    Files, TextFileReading,
    ::testing::Values(
        ReadCase{"empty file", "", {}},
        // The zero bytes that complete the last block are one more, empty, line.
        ReadCase{"nine bytes", "ABC\r\nDE\r\n", {"ABC", "DE", ""}},
        ReadCase{"nine bytes and a Ctrl-Z", "ABC\r\nDE\r\n\x1a", {"ABC", "DE"}},
        ReadCase{"one whole block", std::string(126, 'Q') + "\r\n", {std::string(126, 'Q')}},
        ReadCase{"only zero bytes", "\0\0\0"s, {""}},
        ReadCase{"300 characters", x255 + y45 + "\r\n\x1a", {x255, y45}},
        ReadCase{"exactly 255 characters", x255 + "\r\n\x1a", {x255, ""}},
        ReadCase{"a zero byte", "A\0B\r\n\x1a"s, {"AB"}},
        ReadCase{"text after the Ctrl-Z", "A\r\nB\x1a" "C\r\n", {"A", "B"}},
        ReadCase{"a CR without its line feed", "A\rB\r\n\x1a", {"A", "B"}},
        ReadCase{"empty lines", "\r\n\r\n\x1a", {"", ""}},
        // The line feed of a CR LF is taken even when it starts the next block.
        ReadCase{"a CR LF across blocks", std::string(127, 'P') + "\r\nQ\r\n\x1a",
                 {std::string(127, 'P'), "Q"}},
        ReadCase{"a line across blocks", std::string(200, 'L') + "\r\n\x1a",
                 {std::string(200, 'L')}},
        ReadCase{"a Ctrl-Z starting the second block", std::string(126, 'R') + "\r\n\x1a" "S",
                 {std::string(126, 'R')}},
        ReadCase{"PC characters", "\x81\xe1\xff\r\n\x1a", {"\x81\xe1\xff"}},
        // The first of the bytes that need a look of their own wins, whatever their order.
        ReadCase{"a Ctrl-Z before a zero byte and a CR", "AB\x1a\0\r\n"s, {"AB"}},
        ReadCase{"zero bytes before CRs", "A\0\0B\rC\0\r\n\x1a"s, {"AB", "C"}},
        // A zero byte takes no room: the 255 characters are counted without it.
        ReadCase{"a zero byte near the limit", std::string(254, 'X') + "\0YZ\r\n\x1a"s,
                 {std::string(254, 'X') + "Y", "Z"}},
        // The read-ahead is 32 blocks: the same rules at its end.
        ReadCase{"a CR LF across read-aheads", std::string(3900, '\0') + std::string(195, 'P') +
                 "\r\nQ\r\n\x1a", {std::string(195, 'P'), "Q"}},
        ReadCase{"a line across read-aheads", std::string(4000, '\0') + std::string(200, 'L') +
                 "\r\n\x1a", {std::string(200, 'L')}},
        ReadCase{"a line of 255 characters across read-aheads",
                 std::string(4000, '\0') + x255 + y45 + "\r\n\x1a", {x255, y45}},
        ReadCase{"a Ctrl-Z starting the second read-ahead",
                 std::string(3900, '\0') + std::string(194, 'R') + "\r\n\x1a" "S",
                 {std::string(194, 'R')}},
        // A file that ends past the read-ahead, within a block: the zero bytes that complete
        // its last block are one more line.
        ReadCase{"a file ending within the second read-ahead",
                 std::string(4000, '\0') + std::string(100, 'T') + "\r\n", {std::string(100, 'T'), ""}},
        // A file of exactly one read-ahead ends with it, and one of two and some ends in the
        // third, its last block completed with zero bytes.
        ReadCase{"exactly one read-ahead", withLineEnds(fillerLines(4096)), fillerLines(4096)},
        ReadCase{"two read-aheads and some", withLineEnds(fillerLines(9000)), withPaddingLine(fillerLines(9000))}));

// Files written on Linux end their lines in a line feed; WordStar's soft line end, 141 and a
// line feed, keeps the line going in a file that is not UTF-8, and so does every line feed or
// CR after it, as on a PC.
INSTANTIATE_TEST_SUITE_P(
    LineFeeds, TextFileReading,
    ::testing::Values(
        ReadCase{"Linux lines", "one\ntwo\nthree\n\x1a", {"one", "two", "three"}},
        ReadCase{"a blank Linux line", "one\n\ntwo\n\x1a", {"one", "", "two"}},
        ReadCase{"a line feed after a CR LF", "A\r\n\nB\r\n\x1a", {"A", "", "B"}},
        ReadCase{"a CR after a line feed", "A\n\rB\n\x1a", {"A", "", "B"}},
        // Without a Ctrl-Z the zero bytes that complete the last block are one more line.
        ReadCase{"a padded Linux file", "one\ntwo\n", {"one", "two", ""}},
        ReadCase{"a whole block of Linux lines", std::string(127, 'L') + "\n", {std::string(127, 'L')}},
        ReadCase{"a Linux line across blocks", std::string(127, 'P') + "\nQ\n\x1a",
                 {std::string(127, 'P'), "Q"}},
        ReadCase{"a soft line end", "A\x8d\nB\r\n\x1a", {"A\x8d\nB"}},
        ReadCase{"zero bytes in a soft line end", "A\x8d\0\0\nB\r\n\x1a"s, {"A\x8d\nB"}},
        ReadCase{"a soft line end at the end", "A\x8d\n", {"A\x8d\n"}},
        ReadCase{"line feeds after a soft line end", "A\x8d\n\n\nB\nC\n\x1a", {"A\x8d\n\n\nB", "C"}},
        ReadCase{"a CR after a soft line end", "A\x8d\n\rB\r\n\x1a", {"A\x8d\n\rB"}},
        ReadCase{"CRs and line feeds after a soft line end", "A\x8d\n\r\n\rB\r\nC\r\n\x1a",
                 {"A\x8d\n\r\n\rB", "C"}},
        ReadCase{"a CR after a CR after a soft line end", "A\x8d\n\r\rB\r\n\x1a", {"A\x8d\n\r", "B"}},
        ReadCase{"141 not before a line feed", "A\x8d" "B\nC\n\x1a", {"A\x8d" "B", "C"}},
        // The line cut at 255 characters: the line feed right after it ends the line that
        // follows, empty, unless it belongs to a soft line end.
        ReadCase{"a line feed right after the cut", x255 + "\nB\n\x1a", {x255, "", "B"}},
        ReadCase{"a soft line end split by the cut", std::string(254, 'X') + "\x8d\nB\r\n\x1a",
                 {std::string(254, 'X') + "\x8d", "\nB"}},
        ReadCase{"a soft line end's line feed as the 255th character",
                 std::string(253, 'X') + "\x8d\n\nB\r\n\x1a",
                 {std::string(253, 'X') + "\x8d\n", "\nB"}},
        // In a UTF-8 text 141 is the last byte of characters such as \u014d (C5 8D).
        ReadCase{"141 ending a UTF-8 character", "Ky\xc5\x8d\nT\xc5\x8dky\xc5\x8d\n\x1a",
                 {"Ky\xc5\x8d", "T\xc5\x8dky\xc5\x8d"}},
        ReadCase{"the same bytes in a PC file", "Ky\xc5\x8d\nna\xefve\r\n\x1a", {"Ky\xc5\x8d\nna\xefve"}}));

// Text files as Windows programs save them: UTF-8 after a byte-order mark (Notepad). A mark
// anywhere but at the start reads as it always did. (UTF-16 texts are the Linux files' to read
// as their UTF-8: tests/runs/text_files_of_other_systems_test.cc.)
INSTANTIATE_TEST_SUITE_P(
    OtherSystems, TextFileReading,
    ::testing::Values(
        ReadCase{"UTF-8 after its byte-order mark", "\xef\xbb\xbf..Notepad memo\r\n\x1a", {"..Notepad memo"}},
        ReadCase{"only the byte-order mark", "\xef\xbb\xbf\x1a", {}},
        ReadCase{"two byte-order marks", "\xef\xbb\xbf\xef\xbb\xbf" "A\r\n\x1a", {"\xef\xbb\xbf" "A"}},
        ReadCase{"a byte-order mark after the start", "A\r\n\xef\xbb\xbf" "B\r\n\x1a", {"A", "\xef\xbb\xbf" "B"}},
        ReadCase{"a byte-order mark before a soft line end", "\xef\xbb\xbf" "A\x8d\nB\r\n\x1a", {"A\x8d\nB"}}));


// The bytes that end, cut or vanish from a line are found wherever they stand: at every
// position of a line, with the line starting at each of `offsets` in the file, so that they
// meet lines both inside the read-ahead and across its end. The host hands out `blocksAtOnce` blocks a read.
void checkTheBytesThatNeedALook(std::initializer_list<std::size_t> offsets, int blocksAtOnce,
                                Rooms rooms = Rooms::copied) {
  enum class Effect { dropped, endsLine, endsText, kept };
  const struct {
    char byte;
    Effect effect;
  } bytes[] = {
      {'\0', Effect::dropped}, {'\r', Effect::endsLine}, {'\n', Effect::endsLine},
      {'\x1a', Effect::endsText},
      // Other control codes, and codes that only look like them in some bits, are text.
      {'\t', Effect::kept}, {'\x0c', Effect::kept}, {'\x19', Effect::kept},
      {'\x1b', Effect::kept}, {'\x1f', Effect::kept}, {' ', Effect::kept}, {'\x80', Effect::kept},
      {'\x8d', Effect::kept}, {'\x9a', Effect::kept}, {'\xa0', Effect::kept}, {'\xff', Effect::kept},
  };
  for (std::size_t offset : offsets) {
    // Lines of `offset` bytes with their CR LFs put the tested line there in the file.
    std::vector<std::string> before = fillerLines(offset);
    std::string first = withLineEnds(before);
    for (const auto& b : bytes) {
      for (std::size_t position = 0; position <= 70; ++position) {
        SCOPED_TRACE(::testing::Message() << "offset " << offset << ", byte "
                                          << static_cast<int>(static_cast<unsigned char>(b.byte))
                                          << ", position " << position << ", blocks a read "
                                          << blocksAtOnce);
        std::string head(position, 'x');
        std::string tail(5, 'y');
        std::vector<std::string> lines = before;
        switch (b.effect) {
          case Effect::dropped: lines.insert(lines.end(), {head + tail, "END"}); break;
          case Effect::endsLine: lines.insert(lines.end(), {head, tail, "END"}); break;
          case Effect::endsText: if (position > 0) lines.push_back(head); break;
          case Effect::kept: lines.insert(lines.end(), {head + b.byte + tail, "END"}); break;
        }
        MemoryFiles disk;
        disk.serveBlocksAtOnce(blocksAtOnce);
        disk.put("DOC", first + head + b.byte + tail + "\r\nEND\r\n\x1a");
        DiskFiles host(disk, rooms);
        FileSet files(host.host());
        files.openInput(1, "DOC");
        ASSERT_EQ(readAllLines(files, 1), lines);
      }
    }
  }
}

TEST(TextFile, FindsTheBytesThatNeedALookAtEveryPositionOfALine) {
  checkTheBytesThatNeedALook({0, 5, 50, 100, 108, 116, 121}, 1);
}

// A host that hands out many blocks at once fills the 4 KiB read-ahead; lines then meet its
// end (and a host that hands out three at a time, ends of the read-ahead anywhere), the
// same whether the host copies the chunks or hands them over in its rooms.
TEST(TextFile, FindsTheBytesThatNeedALookWhenTheHostHandsOutManyBlocksAtOnce) {
  checkTheBytesThatNeedALook({0, 50, 121, 3980, 4030, 4060, 4090, 4094}, 32);
  checkTheBytesThatNeedALook({0, 3980, 4090, 4094}, 32, Rooms::handedOver);
  checkTheBytesThatNeedALook({0, 330, 380}, 3);
}

TEST(TextFile, ASoftLineEndRightBeforeTheCrLfKeepsTheLineGoing) {
  for (std::size_t offset : {0, 100, 123}) {
    SCOPED_TRACE(offset);
    MemoryFiles disk;
    disk.put("DOC", std::string(offset, '\0') + "AB\x8d\n\r\nC\r\nD\r\n\x1a");
    FileSet files(disk);
    files.openInput(1, "DOC");
    EXPECT_EQ(readAllLines(files, 1), (std::vector<std::string>{"AB\x8d\n\r\nC", "D"}));
  }
}

// The start of a file that tells whether it is a UTF-8 text is its first 4,096 bytes, however
// few blocks a read of the host hands out; what lies after them or after the Ctrl-Z does not
// count.
TEST(TextFile, TellsAUtf8TextByTheFirst4096BytesHoweverManyBlocksAReadHandsOut) {
  const std::string e = "\xc3\xa9";  // \u00e9
  const struct {
    const char* what;
    std::string bytes;
    TextEncoding encoding;
  } cases[] = {
      {"ASCII", "Subject: plain\n", TextEncoding::pc},
      {"a long character in the last block of the start", std::string(4000, 'a') + e + "\n",
       TextEncoding::utf8},
      {"a long character past the start", std::string(4096, 'a') + e + "\n", TextEncoding::pc},
      {"a bad byte in the last block of the start", e + std::string(4090, 'a') + "\xff\n",
       TextEncoding::pc},
      {"a bad byte past the start", e + std::string(4100, 'a') + "\xff\n", TextEncoding::utf8},
      {"a bad byte after the Ctrl-Z", e + "\n\x1a" + std::string(200, 'a') + "\xff", TextEncoding::utf8},
      {"UTF-8 after its byte-order mark", "\xef\xbb\xbf" + e + "\n", TextEncoding::utf8},
      {"a byte-order mark before a bad byte", "\xef\xbb\xbf" + e + "\xff\n", TextEncoding::pc},
  };
  for (Rooms rooms : {Rooms::copied, Rooms::handedOver}) {
    for (int blocksAtOnce : {1, 3, 32}) {
      for (const auto& c : cases) {
        MemoryFiles disk;
        disk.serveBlocksAtOnce(blocksAtOnce);
        disk.put("DOC", c.bytes);
        DiskFiles host(disk, rooms);
        FileSet files(host.host());
        files.openInput(1, "DOC");
        EXPECT_EQ(files.encoding(1), c.encoding)
            << c.what << ", " << blocksAtOnce << " blocks a read" << (rooms == Rooms::handedOver ? ", rooms" : "");
      }
    }
  }
}

TEST(TextFile, ReadsNothingAfterTheCtrlZ) {
  MemoryFiles disk;
  disk.put("DOC", "A\r\n\x1a" + std::string(300, 'Z'));
  disk.failRead("DOC", 1, FileFailure::mediaError);
  FileSet files(disk);
  files.openInput(1, "DOC");
  EXPECT_EQ(readAllLines(files, 1), std::vector<std::string>{"A"});
  EXPECT_EQ(disk.blockReads(), 1);
}

TEST(TextFile, AnEmptyFileIsAtItsEndRightAfterTheOpen) {
  MemoryFiles disk;
  disk.put("EMPTY", "");
  FileSet files(disk);
  files.openInput(1, "EMPTY");
  EXPECT_EQ(disk.blockReads(), 1);  // the first block is read by the open
  EXPECT_TRUE(files.atEnd(1));
  EXPECT_EQ(raisedCode([&] { files.readLine(1); }), 62);
}

TEST(TextFile, OpensTheFileTheColumnsName) {
  MemoryFiles disk;
  disk.put("README.TXT", "dotted\r\n\x1a");
  disk.put("README", "plain\r\n\x1a");
  disk.put("ABCDEFGH.TXT", "long\r\n\x1a");
  disk.put("AB.CDE", "cut\r\n\x1a");
  disk.put("NOTES", "on B\r\n\x1a");
  struct Case {
    const char* name;
    const char* firstLine;
  };
  FileSet files(disk);
  for (const Case& c : {Case{"README  .TXT", "dotted"}, Case{"README  .   ", "plain"},
                        Case{"ABCDEFGH..TXT", "long"}, Case{"AB.CDEFG", "cut"},
                        Case{"readme.txt", "dotted"}, Case{"B:NOTES", "on B"}}) {
    files.openInput(1, c.name);
    EXPECT_EQ(files.readLine(1), Text(c.firstLine)) << c.name;
    files.closeFile(1);
  }
}

TEST(TextFile, WritesTheCtrlZAndAWholeLastBlock) {
  MemoryFiles disk;
  FileSet files(disk);
  files.openOutput(2, "CATALOG");
  files.writeLine(2, "X");
  EXPECT_EQ(disk.beingWritten("CATALOG"), "");  // nothing reaches the disk before a block is full
  files.closeFile(2);
  EXPECT_EQ(disk.contents("CATALOG"), "X\r\n" + std::string(125, '\x1a'));
  EXPECT_FALSE(files.isOpen(2));
}

TEST(TextFile, AFullLastBlockIsFollowedByABlockStartingWithTheCtrlZ) {
  MemoryFiles disk;
  FileSet files(disk);
  files.openOutput(2, "CATALOG");
  std::string block;
  for (int i = 0; i < blockSize; ++i) block += static_cast<char>('A' + i % 26);
  files.writeText(2, Text(block));
  EXPECT_EQ(disk.beingWritten("CATALOG"), "");
  files.closeFile(2);
  // The filler after the Ctrl-Z is Ctrl-Z bytes, whatever the buffer held before.
  EXPECT_EQ(disk.contents("CATALOG"), block + std::string(blockSize, '\x1a'));
}

// A block goes to the disk only when a byte arrives for a full buffer: a text or a line that
// fills the buffer exactly leaves it held, and a line end may fall on either side of a block
// end. A full disk met on the way loses the bytes of the block that failed.
TEST(TextFile, WritesABlockOnlyWhenAByteArrivesForAFullBuffer) {
  for (std::size_t held = 118; held <= blockSize; ++held) {
    for (bool asLine : {false, true}) {
      SCOPED_TRACE(::testing::Message() << held << " bytes held, " << (asLine ? "line" : "text"));
      MemoryFiles disk;
      FileSet files(disk);
      files.openOutput(2, "OUT");
      files.writeText(2, Text(std::string(held, 'h')));
      std::string text = "ABCDEFGH";
      if (asLine) {
        files.writeLine(2, Text(text));
        text += "\r\n";
      } else {
        files.writeText(2, Text(text));
      }
      std::size_t total = held + text.size();
      EXPECT_EQ(disk.blockWrites(), static_cast<int>((total - 1) / blockSize));
      files.writeText(2, "");  // no byte, so no block
      EXPECT_EQ(disk.blockWrites(), static_cast<int>((total - 1) / blockSize));
      files.closeFile(2);
      std::string expected = std::string(held, 'h') + text + "\x1a";
      EXPECT_EQ(disk.contents("OUT")->substr(0, expected.size()), expected);
      EXPECT_EQ(disk.contents("OUT")->size() % blockSize, 0U);
    }
  }
}

TEST(TextFile, AFullDiskMetByTheLineEndOfALineReleasesTheFile) {
  for (std::size_t held : {126, 127}) {
    SCOPED_TRACE(held);
    MemoryFiles disk;
    disk.failBlockWrite(1, FileFailure::diskFull);
    FileSet files(disk);
    files.openOutput(2, "OUT");
    files.writeText(2, Text(std::string(held, 'h')));
    EXPECT_EQ(raisedCode([&] { files.writeLine(2, "A"); }), 61);
    EXPECT_FALSE(files.isOpen(2));
    EXPECT_TRUE(disk.entries().empty()) << "the file is removed";
  }
}

TEST(TextFile, WritesTextBytesUnchangedAndOnlyWholeBlocksReachTheDisk) {
  MemoryFiles disk;
  FileSet files(disk);
  files.openOutput(2, "OUT");
  std::string text = "\x0c\r\x81" + std::string(127, 'W');
  files.writeText(2, Text(text));
  EXPECT_EQ(disk.beingWritten("OUT"), text.substr(0, 128));
  files.closeAll();
  files.openInput(1, "OUT");
  EXPECT_EQ(files.readLine(1), Text("\x0c"));  // the CR ends the line when read back
  EXPECT_EQ(files.readLine(1), Text(text.substr(2)));
  EXPECT_TRUE(files.atEnd(1));
}

// The old file stays as it was until the new one, closed complete, takes its name.
TEST(TextFile, ReplacesAnExistingFileOnOutput) {
  MemoryFiles disk;
  disk.put("CATALOG", std::string(512, 'o'));
  FileSet files(disk);
  files.openOutput(2, "CATALOG");
  files.writeText(2, Text(std::string(200, 'n')));
  EXPECT_EQ(disk.contents("CATALOG"), std::string(512, 'o'));
  files.closeFile(2);
  EXPECT_EQ(disk.contents("CATALOG"), std::string(200, 'n') + std::string(56, '\x1a'));
  EXPECT_EQ(disk.entries(), std::vector<std::string>{"CATALOG"});
  EXPECT_FALSE(files.leftAFileAsItWas());
}

// Marked complete, the file takes its name at once, with the blocks written so far; the last
// block follows under the name at the close. With no room left for that block, the name is
// not taken: the old file stays until the close, which meets the full disk and reports it.
TEST(TextFile, AFileMarkedCompleteTakesItsNameBeforeItsLastBlock) {
  for (bool room : {true, false}) {
    SCOPED_TRACE(room ? "room for the last block" : "no room for the last block");
    MemoryFiles disk;
    disk.put("CATALOG", std::string(512, 'o'));
    FileSet files(disk);
    files.openOutput(2, "CATALOG");
    files.writeText(2, Text(std::string(200, 'n')));
    if (!room) disk.failBlockWrite(2, FileFailure::diskFull);
    files.markComplete(2);
    EXPECT_EQ(disk.contents("CATALOG"), room ? std::string(128, 'n') : std::string(512, 'o'));
    EXPECT_EQ(raisedCode([&] { files.closeFile(2); }), room ? 0 : 61);
    EXPECT_EQ(disk.contents("CATALOG"),
              room ? std::string(200, 'n') + std::string(56, '\x1a') : std::string(512, 'o'));
    EXPECT_EQ(disk.entries(), std::vector<std::string>{"CATALOG"});
    EXPECT_EQ(files.leftAFileAsItWas(), !room);
  }
}

struct OpenCase {
  const char* what;
  bool output;
  FileNumber number;
  const char* name;
  int code;
};

void PrintTo(const OpenCase& c, std::ostream* out) { *out << c.what; }

class TextFileOpening : public ::testing::TestWithParam<OpenCase> {};

// File 3 holds DIRLIST for input and file 2 CATALOG for output when each case starts; the
// CATALOG of an earlier run still stands under its name.
TEST_P(TextFileOpening, ChecksTheNameThenTheNumberThenTheFile) {
  const OpenCase& c = GetParam();
  MemoryFiles disk;
  disk.put("CATALOG", "..an earlier catalog\r\n\x1a");
  disk.put("DIRLIST", "MEMO     TXT\r\n\x1a");
  disk.put("MEMO.TXT", "..a memo\r\n\x1a");
  disk.putDirectory("SUBDIR");
  FileSet files(disk);
  files.openInput(3, "DIRLIST");
  files.openOutput(2, "CATALOG");
  int code = raisedCode([&] {
    if (c.output) {
      files.openOutput(c.number, c.name);
    } else {
      files.openInput(c.number, c.name);
    }
  });
  EXPECT_EQ(code, c.code) << c.what;
  EXPECT_EQ(files.isOpen(c.number), code == 0 || c.number == 2 || c.number == 3) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Opens, TextFileOpening,
    ::testing::Values(
        OpenCase{"a document", false, 1, "MEMO.TXT", 0},
        OpenCase{"a missing document", false, 1, "NONE.TXT", 53},
        OpenCase{"a subdirectory", false, 1, "SUBDIR", 53},
        OpenCase{"a malformed name on a bad number", false, 0, "ABCDEFGHI.TXT", 52},
        OpenCase{"a malformed name on an open number", false, 3, "Z:MEMO", 52},
        OpenCase{"number 0", false, 0, "MEMO.TXT", 52},
        OpenCase{"number 128", false, 128, "MEMO.TXT", 52},
        OpenCase{"number 127", false, 127, "MEMO.TXT", 0},
        OpenCase{"an open number", false, 3, "MEMO.TXT", 55},
        OpenCase{"an open number and a missing file", false, 3, "NONE.TXT", 55},
        // The same file may be read under two numbers at once.
        OpenCase{"the listing again", false, 1, "DIRLIST", 0},
        // The report is never read as a document while it is written, in any spelling, nor
        // is the earlier one it is to replace.
        OpenCase{"the report being written", false, 1, "CATALOG", 55},
        OpenCase{"the report on another drive", false, 1, "B:catalog", 55},
        OpenCase{"a device", false, 1, "LPT1:", 53},
        OpenCase{"a device to write", true, 4, "lpt1:X", 67},
        OpenCase{"the report again", true, 4, "CATALOG", 55},
        OpenCase{"the report on another drive", true, 4, "C:CATALOG", 55},
        // A file is written under exactly its name: "catalog" is another file than CATALOG.
        OpenCase{"another file in small letters beside the report", true, 4, "catalog", 0},
        OpenCase{"over the listing being read", true, 4, "DIRLIST", 55},
        OpenCase{"a subdirectory to write", true, 4, "SUBDIR", 67},
        OpenCase{"a new file", true, 4, "OTHER", 0}));

// The probe-open of a document gets back, as a code, exactly what openInput raises, in the
// same order of checks, and a failed open leaves the number free as it does.
TEST(TextFile, TryOpenInputGivesBackTheCodeThatOpenInputRaises) {
  const struct {
    const char* what;
    FileNumber number;
    const char* name;
    int code;
  } cases[] = {
      {"a document", 1, "MEMO.TXT", noRunError},
      {"a malformed name on an open number", 3, "A\tB", 52},
      {"a bad number", 0, "MEMO.TXT", 52},
      {"an open number and a missing file", 3, "NONE.TXT", 55},
      {"a missing document", 1, "NONE.TXT", 53},
      {"a subdirectory", 1, "SUBDIR", 53},
      {"a device", 1, "COM1:", 53},
      {"the report being written", 1, "catalog", 55},
      {"a first block that cannot be read", 1, "BAD", 72},
      {"a drive that is not ready", 1, "LOCKED", 71},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (bool raising : {false, true}) {
      MemoryFiles disk;
      disk.put("DIRLIST", "MEMO     TXT\r\n\x1a");
      disk.put("MEMO.TXT", "..a memo\r\n\x1a");
      disk.put("BAD", "B\r\n\x1a");
      disk.failRead("BAD", 0, FileFailure::mediaError);
      disk.put("LOCKED", "L\r\n\x1a");
      disk.failOpen("LOCKED", FileFailure::notReady);
      disk.putDirectory("SUBDIR");
      disk.put("CATALOG", "..an earlier catalog\r\n\x1a");
      FileSet files(disk);
      files.openInput(3, "DIRLIST");
      files.openOutput(2, "CATALOG");
      int code = raising ? raisedCode([&] { files.openInput(c.number, c.name); })
                         : files.tryOpenInput(c.number, c.name);
      EXPECT_EQ(code, c.code) << (raising ? "raised" : "given back");
      EXPECT_EQ(files.isOpen(c.number), code == noRunError || c.number == 3);
      if (code == noRunError) {
        EXPECT_EQ(files.readLine(c.number), Text("..a memo"));
      }
    }
  }
}

TEST(TextFile, AnOutputOpenOnAnOpenNumberChangesNothingOnTheDisk) {
  MemoryFiles disk;
  disk.put("DIRLIST", "X\r\n\x1a");
  disk.put("CATALOG", "old report\r\n\x1a");
  FileSet files(disk);
  files.openInput(3, "DIRLIST");
  EXPECT_EQ(raisedCode([&] { files.openOutput(3, "CATALOG"); }), 55);
  EXPECT_EQ(disk.contents("CATALOG"), "old report\r\n\x1a");
  EXPECT_TRUE(disk.created().empty());
}

TEST(TextFile, HostFailuresOnOpenBecomeTheirCodesAndLeaveTheNumberFree) {
  struct Case {
    FileFailure kind;
    int code;
  };
  for (const Case& c : {Case{FileFailure::cannotCreate, 67}, Case{FileFailure::writeProtected, 70},
                        Case{FileFailure::notReady, 71}, Case{FileFailure::mediaError, 72}}) {
    MemoryFiles disk;
    disk.put("DOC", "A\r\n\x1a");
    disk.put("BAD", "B\r\n\x1a");
    disk.failCreate("CATALOG", c.kind);
    disk.failOpen("DOC", c.kind);
    disk.failRead("BAD", 0, c.kind);
    FileSet files(disk);
    EXPECT_EQ(raisedCode([&] { files.openOutput(2, "CATALOG"); }), c.code);
    EXPECT_EQ(raisedCode([&] { files.openInput(1, "DOC"); }), c.code);
    EXPECT_EQ(raisedCode([&] { files.openInput(3, "BAD"); }), c.code);  // first block in the open
    EXPECT_FALSE(files.isOpen(1));
    EXPECT_FALSE(files.isOpen(2));
    EXPECT_FALSE(files.isOpen(3));
    EXPECT_FALSE(disk.exists("CATALOG"));
  }
}

// The host files of a MemoryFiles, counted while they are open.
class CountingFiles : public HostFiles {
 public:
  explicit CountingFiles(MemoryFiles& disk) : disk_(disk) {}
  FileFailure openForReading(const ShortFileName& name, std::unique_ptr<HostFile>& file) override {
    return counted(disk_.openForReading(name, file), file);
  }
  FileFailure createForWriting(const ShortFileName& name, std::unique_ptr<HostFile>& file) override {
    return counted(disk_.createForWriting(name, file), file);
  }
  bool sameFile(const ShortFileName& a, const ShortFileName& b) override {
    return disk_.sameFile(a, b);
  }
  int openNow = 0;

 private:
  class Counted : public HostFile {
   public:
    Counted(std::unique_ptr<HostFile> inner, int& openNow) : inner_(std::move(inner)), openNow_(openNow) {
      ++openNow_;
    }
    ~Counted() override { --openNow_; }
    FileFailure readBlocks(std::span<std::uint8_t> room, int& bytesRead) override {
      return inner_->readBlocks(room, bytesRead);
    }
    FileFailure writeBlock(const Block& block) override { return inner_->writeBlock(block); }
    FileFailure keepUnderName() override { return inner_->keepUnderName(); }
    bool sameFileAs(const HostFile& other) const override {
      const auto* counted = dynamic_cast<const Counted*>(&other);
      return counted != nullptr && inner_->sameFileAs(*counted->inner_);
    }

   private:
    std::unique_ptr<HostFile> inner_;
    int& openNow_;
  };
  FileFailure counted(FileFailure failure, std::unique_ptr<HostFile>& file) {
    if (file) file = std::make_unique<Counted>(std::move(file), openNow);
    return failure;
  }
  MemoryFiles& disk_;
};

// An index pass opens thousands of documents one after the other as file 1: each open and
// close, and each open that fails on the way, must leave no host file behind, and a document
// must never show anything of the one read before it.
TEST(TextFile, OpeningDocumentsOneAfterTheOtherKeepsNothingOfTheOneBefore) {
  MemoryFiles disk;
  disk.put("LONG", std::string(100, 'L') + "\r\nSECOND\r\n\x1a");
  disk.put("SHORT", "AB");
  disk.put("BAD", "B\r\n\x1a");
  disk.failRead("BAD", 0, FileFailure::mediaError);
  disk.put("CATALOG", "");
  CountingFiles counting(disk);
  FileSet files(counting);
  files.openOutput(2, "CATALOG");
  EXPECT_EQ(counting.openNow, 1);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    files.openInput(1, "LONG");
    EXPECT_EQ(files.readLine(1), Text(std::string(100, 'L')));
    files.closeFile(1);
    EXPECT_EQ(raisedCode([&] { files.openInput(1, "MISSING"); }), 53);
    EXPECT_EQ(raisedCode([&] { files.openInput(1, "BAD"); }), 72);
    EXPECT_EQ(raisedCode([&] { files.openInput(1, "CATALOG"); }), 55);
    EXPECT_EQ(counting.openNow, 1);
    files.openInput(1, "SHORT");
    EXPECT_EQ(readAllLines(files, 1), std::vector<std::string>{"AB"});
    EXPECT_EQ(counting.openNow, 2);
    files.closeFile(1);
    EXPECT_EQ(counting.openNow, 1);
  }
  files.closeAll();
  EXPECT_EQ(counting.openNow, 0);
}

TEST(TextFile, AReadFaultLaterInTheFileShowsInTheRead) {
  MemoryFiles disk;
  disk.put("DOC", std::string(130, 'D'));
  disk.failRead("DOC", 1, FileFailure::notReady);
  FileSet files(disk);
  files.openInput(1, "DOC");
  EXPECT_FALSE(files.atEnd(1));
  EXPECT_EQ(raisedCode([&] { files.readLine(1); }), 71);  // the line reaches into block 1
}

// However many blocks a read hands out, a disk fault shows at the read of the first block
// it concerns: the lines before it are read, and a fault in the first block fails the open.
TEST(TextFile, AReadFaultShowsWhereItsBlockIsFirstNeededHoweverManyBlocksAReadHandsOut) {
  std::string lines;
  for (int i = 0; i < 20; ++i) lines += std::string(62, static_cast<char>('a' + i)) + "\r\n";
  for (Rooms rooms : {Rooms::copied, Rooms::handedOver}) {
    for (int blocksAtOnce : {1, 3, 32}) {
      SCOPED_TRACE(::testing::Message() << blocksAtOnce << (rooms == Rooms::handedOver ? ", rooms" : ""));
      MemoryFiles disk;
      disk.serveBlocksAtOnce(blocksAtOnce);
      disk.put("DOC", lines);  // two lines to a block
      disk.failRead("DOC", 4, FileFailure::mediaError);
      disk.put("BAD", lines);
      disk.failRead("BAD", 0, FileFailure::notReady);
      DiskFiles host(disk, rooms);
      FileSet files(host.host());
      EXPECT_EQ(raisedCode([&] { files.openInput(1, "BAD"); }), 71);
      files.openInput(1, "DOC");
      int read = 0;
      int code = raisedCode([&] {
        while (!files.atEnd(1)) {
          files.readLine(1);
          ++read;
        }
      });
      EXPECT_EQ(code, 72);
      EXPECT_EQ(read, 8);
    }
  }
}

// Long work kept alive by a read: called before each block read after the 4 KiB the open
// reads (the host here hands out one block a read), and free to end the run there.
TEST(TextFile, KeepsLongWorkAliveBeforeEachFurtherBlockItReads) {
  struct CountingWork : KeepAlive {
    void refreshWhenDue() override { ++calls; }
    void endWhenAsked() override {
      if (calls == endAtCall) throw ProgramEnd{EndKind::breakEnd};
    }
    int calls = 0;
    int endAtCall = 0;
  } work;
  MemoryFiles disk;
  disk.put("SHORT", "A\r\n\x1a");
  disk.put("LONG", "A" + std::string(40 * blockSize, '\0') + "B\r\n..next\r\n\x1a");  // 41 blocks
  FileSet files(disk);
  files.keepAliveWith(work);
  files.openInput(1, "SHORT");
  EXPECT_EQ(readAllLines(files, 1), std::vector<std::string>{"A"});
  EXPECT_EQ(work.calls, 0) << "a file read whole with its first block";
  files.closeFile(1);

  int readsBefore = disk.blockReads();
  files.openInput(1, "LONG");
  EXPECT_EQ(readAllLines(files, 1), (std::vector<std::string>{"AB", "..next"}));
  const int readAtOpen = 4096 / blockSize;
  EXPECT_EQ(work.calls, disk.blockReads() - readsBefore - readAtOpen);
  EXPECT_GE(work.calls, 9);
  files.closeFile(1);

  work.calls = 0;
  work.endAtCall = 4;
  files.openInput(1, "LONG");
  readsBefore = disk.blockReads();
  EXPECT_THROW(files.readLine(1), ProgramEnd);
  EXPECT_EQ(disk.blockReads() - readsBefore, 3) << "no block is read after the end";
  files.closeAll();
}

TEST(TextFile, ACtrlZEndsTheTextWhateverTheReadAheadHoldsAfterIt) {
  MemoryFiles disk;
  disk.serveBlocksAtOnce(32);
  disk.put("DOC", "A\r\n\x1a" + std::string(300, 'Z') + "\r\nMORE\r\n");
  FileSet files(disk);
  files.openInput(1, "DOC");
  EXPECT_EQ(readAllLines(files, 1), std::vector<std::string>{"A"});
  EXPECT_TRUE(files.atEnd(1));
  EXPECT_EQ(disk.blockReads(), 1);
}

TEST(TextFile, RefusesOperationsOnTheWrongModeOrANumberNotOpen) {
  MemoryFiles disk;
  disk.put("DIRLIST", "X\r\n\x1a");
  FileSet files(disk);
  files.openInput(3, "DIRLIST");
  files.openOutput(2, "CATALOG");
  EXPECT_EQ(raisedCode([&] { files.atEnd(2); }), 54);
  EXPECT_EQ(raisedCode([&] { files.readLine(2); }), 62);
  EXPECT_EQ(raisedCode([&] { files.encoding(2); }), 54);
  EXPECT_EQ(raisedCode([&] { files.writeText(3, "X"); }), 54);
  EXPECT_EQ(raisedCode([&] { files.writeLine(3, "X"); }), 54);
  for (FileNumber n : {1, 0, 200}) {
    EXPECT_EQ(raisedCode([&] { files.atEnd(n); }), 52);
    EXPECT_EQ(raisedCode([&] { files.readLine(n); }), 52);
    EXPECT_EQ(raisedCode([&] { files.encoding(n); }), 52);
    EXPECT_EQ(raisedCode([&] { files.writeText(n, "X"); }), 52);
    EXPECT_EQ(raisedCode([&] { files.writeLine(n, "X"); }), 52);
    EXPECT_EQ(raisedCode([&] { files.closeFile(n); }), 0);
  }
}

// The new file goes with the blocks written before, and the old one of its name stays.
TEST(TextFile, AFullDiskReleasesTheFileWithTheBlocksWrittenBefore) {
  MemoryFiles disk;
  disk.put("CATALOG", "an earlier catalog");
  disk.failBlockWritesFrom(3, FileFailure::diskFull);
  FileSet files(disk);
  files.openOutput(2, "CATALOG");
  files.writeText(2, Text(std::string(2 * blockSize, 'E')));  // two full blocks, still held
  EXPECT_EQ(disk.beingWritten("CATALOG")->size(), 128u);
  EXPECT_EQ(raisedCode([&] { files.writeText(2, "F"); }), 0);  // the second block is written
  EXPECT_EQ(raisedCode([&] { files.writeText(2, Text(std::string(127, 'G'))); }), 0);
  EXPECT_EQ(disk.beingWritten("CATALOG"), std::string(2 * blockSize, 'E'));
  EXPECT_FALSE(files.leftAFileAsItWas());
  EXPECT_EQ(raisedCode([&] { files.writeText(2, "H"); }), 61);
  EXPECT_FALSE(files.isOpen(2));
  EXPECT_TRUE(files.leftAFileAsItWas());
  EXPECT_EQ(disk.entries(), std::vector<std::string>{"CATALOG"});
  EXPECT_EQ(disk.contents("CATALOG"), "an earlier catalog");
  EXPECT_EQ(raisedCode([&] { files.writeLine(2, "X"); }), 52);
  EXPECT_EQ(raisedCode([&] { files.closeAll(); }), 0);
  EXPECT_EQ(disk.contents("CATALOG"), "an earlier catalog");
  files.openOutput(2, "OTHER");  // the number is free again
}

TEST(TextFile, ACloseLeavesTheNumberFreeWhateverItsBlockWriteMeets) {
  struct Case {
    FileFailure kind;
    int code;
  };
  for (const Case& c : {Case{FileFailure::diskFull, 61}, Case{FileFailure::writeProtected, 70},
                        Case{FileFailure::notReady, 71}, Case{FileFailure::mediaError, 72}}) {
    MemoryFiles disk;
    disk.put("CATALOG", "an earlier catalog");
    disk.failBlockWrite(2, c.kind);
    FileSet files(disk);
    files.openOutput(2, "CATALOG");
    files.writeText(2, Text(std::string(blockSize + 5, 'K')));  // block 1 written
    EXPECT_EQ(raisedCode([&] { files.closeFile(2); }), c.code);
    EXPECT_FALSE(files.isOpen(2));
    // A file that could not be closed complete does not take the name.
    EXPECT_EQ(disk.entries(), std::vector<std::string>{"CATALOG"});
    EXPECT_EQ(disk.contents("CATALOG"), "an earlier catalog");
  }
}

TEST(TextFile, AFullDiskMetByTheCtrlZLeavesTheFileWithoutIt) {
  MemoryFiles disk;
  disk.failBlockWrite(1, FileFailure::diskFull);
  FileSet files(disk);
  files.openOutput(2, "CATALOG");
  files.writeText(2, Text(std::string(blockSize, 'K')));
  EXPECT_EQ(raisedCode([&] { files.closeFile(2); }), 61);
  EXPECT_FALSE(disk.exists("CATALOG"));
  EXPECT_TRUE(disk.entries().empty());
  EXPECT_EQ(disk.blockWrites(), 1);  // the last block is not tried after the full disk
}

TEST(TextFile, AnotherWriteFaultKeepsTheTextForTheClose) {
  MemoryFiles disk;
  disk.failBlockWrite(1, FileFailure::mediaError);
  FileSet files(disk);
  files.openOutput(2, "CATALOG");
  files.writeText(2, Text(std::string(blockSize, 'M')));
  EXPECT_EQ(raisedCode([&] { files.writeText(2, "N"); }), 72);
  EXPECT_TRUE(files.isOpen(2));
  files.closeFile(2);
  EXPECT_EQ(disk.contents("CATALOG"),
            std::string(blockSize, 'M') + std::string(blockSize, '\x1a'));
}

TEST(TextFile, CloseAllClosesTheNewestFileFirstAndGoesOnAfterAFailure) {
  MemoryFiles disk;
  disk.failBlockWrite(1, FileFailure::diskFull);
  FileSet files(disk);
  files.openOutput(2, "FIRST");
  files.openOutput(4, "SECOND");
  files.writeLine(2, "one");
  files.writeLine(4, "two");
  EXPECT_EQ(raisedCode([&] { files.closeAll(); }), 61);  // SECOND, closed first, meets it
  EXPECT_FALSE(files.isOpen(4));
  EXPECT_TRUE(files.isOpen(2));
  EXPECT_FALSE(disk.exists("SECOND"));
  files.closeAll();
  EXPECT_FALSE(files.isOpen(2));
  EXPECT_EQ(disk.contents("FIRST")->substr(0, 6), "one\r\n\x1a");
  EXPECT_EQ(raisedCode([&] { files.closeAll(); }), 0);  // nothing open: nothing happens
}

}  // namespace
}  // namespace kolp
