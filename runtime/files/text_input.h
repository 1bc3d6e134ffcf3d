#pragma once
// The reading of a text file's bytes, written on a PC or on Linux: how the text is told (PC
// codes or UTF-8, from its start), the line-end rule, the Ctrl-Z that ends the text, the zero
// bytes dropped inside a line. The bytes come a chunk at a time from a source of blocks: the
// host's file the program opened, or bytes in memory read by the same rules.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "base/file_chunk.h"
#include "base/text_ops.h"
#include "platform/host_files.h"
#include "runtime/end/keep_alive.h"

namespace kolp {

// How an input file's bytes above 127 are read: as PC codes, where WordStar sets the high bit
// of a word's last letter and 141 before a line feed is its soft line end, or as the UTF-8 of a
// text written on Linux. Told once, from the file's start, when it is opened.
enum class TextEncoding { pc, utf8 };

// Where a text's blocks come from, as HostFile::readBlocks and readChunk hand them out.
class BlockSource {
 public:
  virtual ~BlockSource() = default;
  virtual FileFailure readBlocks(std::span<std::uint8_t> room, int& bytesRead) = 0;
  virtual FileFailure readChunk(std::unique_ptr<ChunkRoom>& room, int& bytesRead) {
    return readBlocks(chunkOf(*room), bytesRead);
  }
};

class TextInput {
 public:
  // `source` stays the caller's. `keepAlive`, when given, is called before each block read
  // after the first ones, so that long work may end the run there. `room`, when given, is
  // read into (the room of an input read before); else one is made at the first read.
  explicit TextInput(BlockSource& source, KeepAlive* keepAlive = nullptr, std::unique_ptr<ChunkRoom> room = nullptr)
      : source_(source), keepAlive_(keepAlive), input_(std::move(room)) {}

  // Reads the first blocks, from which the text's start tells how it is read, unless the host
  // has told (`toldUtf8`). Gives the failure of the first read; a later one shows where its
  // block is first needed.
  FileFailure readFirstBlocks(std::optional<bool> toldUtf8);
  // How the text is read. Told from its start the first time it matters, here or at the first
  // line: a text whose lines are never read costs no look at its bytes.
  TextEncoding encoding() {
    tellEncoding();
    return encoding_;
  }
  // True when no data byte remains; a failure of the read that tells sets `failure`.
  bool atEnd(FileFailure& failure);
  // The next line, without its line end, at most 255 characters, into a text that keeps its
  // room from line to line. A failure of a read it needs is given back, `into` as it was.
  // Only while a data byte remains.
  FileFailure readLine(Text& into);
  // The room the input read into last, for another input to read into: nothing more is read
  // here. Nothing when no read was made.
  std::unique_ptr<ChunkRoom> takeRoom() { return std::move(input_); }

 private:
  // Reads the next blocks into the room from byte `from` on, which leaves the bytes before it
  // at hand; a read that ends within a block or brings nothing is the end of the file.
  FileFailure readInto(int from);
  // Reads the next blocks in place of those used up.
  FileFailure fillInput();
  // The bytes at hand are the first `count` of the room, the zero byte after them.
  void holdBytes(int count) {
    count_ = count;
    if (input_) (*input_)[static_cast<std::size_t>(count)] = 0;
  }
  // The next data byte, left unread; nothing when the data are used up, or when the read of
  // the next blocks fails (`failure` is set then).
  std::optional<std::uint8_t> peekByte(FileFailure& failure);
  // Tells how the text is read from the bytes the first blocks brought, once; before the
  // room is read into again.
  void tellEncoding();

  BlockSource& source_;
  KeepAlive* keepAlive_;
  // The blocks of the chunk read, `count_` bytes of them, the next unread one at `next_`, and
  // a zero byte after them, which ends every run the line read copies. A read of a whole
  // chunk may exchange the room for the source's own (BlockSource::readChunk).
  std::unique_ptr<ChunkRoom> input_;
  int count_ = 0;
  int next_ = 0;
  bool dataUsedUp_ = false;  // past the end or at the Ctrl-Z, for good
  bool fileEnded_ = false;   // the last read reached the end of the file
  // A fault met reading ahead at the open, for the read that would have met it.
  FileFailure laterFailure_ = FileFailure::none;
  TextEncoding encoding_ = TextEncoding::pc;
  std::optional<bool> toldUtf8_;  // by the host
  int startBytes_ = -1;           // of the first blocks, until the encoding is told
  // The last data byte taken, zero bytes aside, when it was stored in a line; -1 when it
  // ended one (or none was taken yet).
  int lastStored_ = -1;
};

}  // namespace kolp
