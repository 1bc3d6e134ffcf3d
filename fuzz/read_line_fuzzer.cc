// readLine over arbitrary file bytes. The input is the whole file, as the disk holds it (read
// as its bytes even where it would read as a document's text: document_converter_fuzzer.cc).
//
// Checked for every input: each line holds at most 255 characters, no zero byte, no Ctrl-Z,
// nothing of a UTF-8 byte-order mark at the start,
// a carriage return only right after a line feed, and a line feed only after a stored line
// feed, CR or, in a file that is not UTF-8, byte 141 (in the line or at the end of the line
// before it, cut at 255); the lines, put together, are the data (the bytes before the first
// Ctrl-Z, the last block completed with zero bytes) with only zero bytes and line ends (a CR,
// a CR and its LF, an LF) left out; the read ends after at most
// one line per data byte; once atEnd is true, readLine raises 62 "Input past end"; and the
// lines are the same whether the host hands out one block a read, three, or a read-ahead,
// copied or handed over in the room it was read into.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "testing/room_files.h"

namespace kolp::fuzz {
namespace {

constexpr FileNumber file = 1;
constexpr int maxLineLength = 255;
constexpr std::uint8_t carriageReturn = 13;
constexpr std::uint8_t lineFeed = 10;
constexpr std::uint8_t ctrlZ = 26;
constexpr std::uint8_t softLineEnd = 141;

// The bytes the program can read: the file completed with zero bytes to whole blocks and cut
// before its first Ctrl-Z, without the UTF-8 byte-order mark that may begin it.
std::string dataOf(const std::string& bytes) {
  std::string data = bytes;
  data.resize((data.size() + blockSize - 1) / blockSize * blockSize, '\0');
  if (std::size_t end = data.find(static_cast<char>(ctrlZ)); end != std::string::npos) data.resize(end);
  if (data.starts_with("\xef\xbb\xbf")) data.erase(0, 3);
  return data;
}

// `before` is the line read before this one, if any.
void checkLine(const std::string& line, const std::string* before, TextEncoding encoding) {
  require(line.size() <= maxLineLength, "a line holds at most 255 characters");
  for (std::size_t i = 0; i < line.size(); ++i) {
    auto code = static_cast<std::uint8_t>(line[i]);
    require(code != 0, "no zero byte is stored");
    require(code != ctrlZ, "no Ctrl-Z is stored");
    if (code == carriageReturn) {
      require(i > 0 && static_cast<std::uint8_t>(line[i - 1]) == lineFeed,
              "a stored CR follows a stored LF");
    }
    if (code == lineFeed) {
      std::uint8_t previous = 0;
      if (i > 0) {
        previous = static_cast<std::uint8_t>(line[i - 1]);
      } else if (before != nullptr && before->size() == maxLineLength) {
        previous = static_cast<std::uint8_t>(before->back());
      }
      require(previous == lineFeed || previous == carriageReturn ||
                  (previous == softLineEnd && encoding == TextEncoding::pc),
              "a stored LF follows a soft line end or a stored LF or CR");
    }
  }
}

std::size_t count(const std::string& s, char c) {
  std::size_t n = 0;
  for (char x : s) n += x == c;
  return n;
}

// The lines put together are the data without its zero bytes, less some CRs and LFs.
void checkNothingLostOrAdded(const std::string& data, const std::string& joined, std::size_t lines) {
  std::string kept;
  for (char c : data) {
    if (c != '\0') kept += c;
  }
  require(joined.size() <= kept.size(), "the lines hold no more bytes than the data");
  std::size_t k = 0;
  for (char c : joined) {
    while (k < kept.size() && kept[k] != c) {
      require(kept[k] == '\r' || kept[k] == '\n', "only CR and LF bytes are left out of the lines");
      ++k;
    }
    require(k < kept.size(), "the lines are the data in its order");
    ++k;
  }
  for (; k < kept.size(); ++k) {
    require(kept[k] == '\r' || kept[k] == '\n', "only CR and LF bytes are left out of the lines");
  }
  std::size_t crsLeftOut = count(kept, '\r') - count(joined, '\r');
  std::size_t lfsLeftOut = count(kept, '\n') - count(joined, '\n');
  require(crsLeftOut <= lines, "each line end takes at most one CR");
  require(lfsLeftOut <= lines, "each line end takes at most one LF");
}

// Every line of the file, read the way the program reads, with the host handing out at most
// `blocksAtOnce` blocks a read; checks each line, the end and the 62 after it.
std::vector<std::string> readEveryLine(MemoryFiles& disk, FileSet& files, const std::string& data,
                                       int blocksAtOnce) {
  disk.serveBlocksAtOnce(blocksAtOnce);
  files.openInput(file, "DOC.TXT");
  const TextEncoding encoding = files.encoding(file);
  std::vector<std::string> lines;
  while (!files.atEnd(file)) {
    require(lines.size() < data.size(), "the read ends within one line per data byte");
    Text line = files.readLine(file);
    checkLine(line.bytes(), lines.empty() ? nullptr : &lines.back(), encoding);
    lines.push_back(line.bytes());
  }
  require(files.atEnd(file), "the end, once reached, stays");
  bool raised = false;
  try {
    files.readLine(file);
  } catch (const RunError& error) {
    raised = error.code == 62;
  }
  require(raised, "reading at the end raises 62");
  files.closeFile(file);
  return lines;
}

}  // namespace
}  // namespace kolp::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  using namespace kolp;
  using namespace kolp::fuzz;
  FuzzRuntime f;
  std::string contents(reinterpret_cast<const char*>(bytes), size);
  f.disk.put("DOC.TXT", contents);
  std::string data = dataOf(contents);

  // One block a read, as a PC disk gives them; then many, as the Linux layer hands out its
  // read-ahead, so that lines meet the end of the read-ahead as well as the end of a block.
  std::vector<std::string> lines = readEveryLine(f.disk, f.files, data, 1);
  std::string joined;
  for (const std::string& line : lines) joined += line;
  checkNothingLostOrAdded(data, joined, lines.size());
  for (int blocksAtOnce : {3, 32}) {
    require(readEveryLine(f.disk, f.files, data, blocksAtOnce) == lines,
            "the lines are the same however many blocks a read hands out");
  }
  // The rooms pass from file to file: the file is read twice, the second time into the room
  // of the first.
  RoomFiles rooms(f.disk);
  FileSet handedOver(rooms);
  for (int blocksAtOnce : {1, 32, 32}) {
    require(readEveryLine(f.disk, handedOver, data, blocksAtOnce) == lines,
            "the lines are the same when the host hands its rooms over");
  }
  return 0;
}
