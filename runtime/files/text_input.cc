#include "runtime/files/text_input.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "base/utf8_text.h"

namespace kolp {

namespace {

constexpr std::uint8_t ctrlZ = 26;
constexpr std::uint8_t carriageReturn = 13;
constexpr std::uint8_t lineFeed = 10;
constexpr std::uint8_t softLineEnd = 141;  // WordStar's, before a line feed
constexpr std::string_view utf8ByteOrderMark = "\xEF\xBB\xBF";

}  // namespace

// A text is read a chunk at a time (base/file_chunk.h): most documents come in one read, and
// the first chunk tells whether the file is a UTF-8 text.
static_assert(fileChunkBytes % blockSize == 0);

FileFailure TextInput::readInto(int from) {
  if (!input_) input_ = newChunkRoom();
  const auto after = [&] { return chunkOf(*input_).subspan(static_cast<std::size_t>(from)); };
  int bytesRead = 0;
  // A read into the whole room takes the chunk in the source's own room when it holds one.
  const FileFailure failure = from == 0 ? source_.readChunk(input_, bytesRead) : source_.readBlocks(after(), bytesRead);
  if (failure != FileFailure::none) return failure;
  std::span<std::uint8_t> room = after();
  // A block that lies partly past the end of the file is completed with zero bytes, as the
  // whole block a PC reads: the line read drops them, but they still make a line.
  const int count = std::max(bytesRead, 0);
  const int whole = (count + blockSize - 1) / blockSize * blockSize;
  std::fill(room.begin() + count, room.begin() + whole, std::uint8_t{0});
  holdBytes(from + whole);
  fileEnded_ = count != whole || count == 0;
  return FileFailure::none;
}

FileFailure TextInput::fillInput() {
  tellEncoding();
  next_ = 0;
  holdBytes(0);
  if (laterFailure_ != FileFailure::none) return laterFailure_;
  if (!fileEnded_) {
    if (FileFailure failure = readInto(0); failure != FileFailure::none) return failure;
  }
  if (count_ == 0) dataUsedUp_ = true;
  return FileFailure::none;
}

FileFailure TextInput::readFirstBlocks(std::optional<bool> toldUtf8) {
  if (FileFailure failure = fillInput(); failure != FileFailure::none) return failure;
  // Whether the file is a UTF-8 text is told from its first 4,096 bytes before any Ctrl-Z,
  // so the open reads on until it holds them, however few blocks a read hands out. A fault
  // met meanwhile is kept for the read that would have met it.
  auto start = [&] {
    return std::string_view(reinterpret_cast<const char*>(input_->data()), static_cast<std::size_t>(count_));
  };
  while (!fileEnded_ && count_ < static_cast<int>(fileChunkBytes) &&
         start().find(static_cast<char>(ctrlZ)) == std::string_view::npos) {
    if (FileFailure failure = readInto(count_); failure != FileFailure::none) {
      laterFailure_ = failure;
      break;
    }
  }
  toldUtf8_ = toldUtf8;
  startBytes_ = count_;
  // The byte-order mark that Windows programs put before UTF-8 text says only what the file
  // is: its first line begins after it.
  if (start().starts_with(utf8ByteOrderMark)) next_ = static_cast<int>(utf8ByteOrderMark.size());
  return FileFailure::none;
}

void TextInput::tellEncoding() {
  if (startBytes_ < 0) return;
  const std::string_view start(reinterpret_cast<const char*>(input_->data()), static_cast<std::size_t>(startBytes_));
  encoding_ = (toldUtf8_ ? *toldUtf8_ : isUtf8Text(start)) ? TextEncoding::utf8 : TextEncoding::pc;
  startBytes_ = -1;
}

std::optional<std::uint8_t> TextInput::peekByte(FileFailure& failure) {
  if (dataUsedUp_) return std::nullopt;
  if (next_ == count_) {
    // A read that goes on past the first blocks may be long: the run stays answerable. Only
    // a read the host is asked for counts; the end of a file already met reads nothing.
    if (keepAlive_ != nullptr && !fileEnded_ && laterFailure_ == FileFailure::none) keepAlive_->keepAlive();
    failure = fillInput();
    if (failure != FileFailure::none || dataUsedUp_) return std::nullopt;
  }
  std::uint8_t byte = (*input_)[static_cast<std::size_t>(next_)];
  if (byte == ctrlZ) {
    // The Ctrl-Z ends the text; nothing after it is ever read.
    dataUsedUp_ = true;
    return std::nullopt;
  }
  return byte;
}

bool TextInput::atEnd(FileFailure& failure) { return !peekByte(failure); }

// The line-end rule of a text file, the one place it is written. A CR ends the line, and a
// line feed does too, so a Linux file reads line by line as a PC file does. The line feed
// of WordStar's soft line end (141, zero bytes aside, in a file that is not UTF-8, where 141
// is part of a character) is stored instead and the line goes on, and so is every line feed
// that follows a stored line feed or CR, and a CR that follows a stored line feed in the same
// line: what follows a soft line end reads as it always has on a PC.
FileFailure TextInput::readLine(Text& into) {
  tellEncoding();
  std::array<char, maxLineLength> line;
  int length = 0;
  FileFailure failure = FileFailure::none;
  while (length < maxLineLength) {
    // The ordinary bytes at hand are copied as one run, which ends at the first CR, line feed,
    // Ctrl-Z or zero byte (the one after the bytes at hand among them); those, and the end
    // of the bytes at hand, are looked at one by one below.
    const char* from = reinterpret_cast<const char*>(input_->data()) + next_;
    const int run = std::min(static_cast<int>(std::strcspn(from, "\r\n\x1a")), maxLineLength - length);
    std::memcpy(line.data() + length, from, static_cast<std::size_t>(run));
    if (run > 0) lastStored_ = static_cast<std::uint8_t>(from[run - 1]);
    length += run;
    next_ += run;
    if (length == maxLineLength) break;
    std::optional<std::uint8_t> byte = peekByte(failure);
    if (failure != FileFailure::none) return failure;
    if (!byte) break;
    ++next_;
    if (*byte == 0) continue;  // zero bytes are dropped
    bool afterLineFeed = length > 0 && static_cast<std::uint8_t>(line[length - 1]) == lineFeed;
    if (*byte == carriageReturn && !afterLineFeed) {
      std::optional<std::uint8_t> after = peekByte(failure);
      if (failure != FileFailure::none) return failure;
      if (after == lineFeed) ++next_;
      lastStored_ = -1;
      break;
    }
    bool softLineEndBefore = lastStored_ == softLineEnd && encoding_ == TextEncoding::pc;
    bool afterStoredLineEnd = lastStored_ == lineFeed || lastStored_ == carriageReturn;
    if (*byte == lineFeed && !softLineEndBefore && !afterStoredLineEnd) {
      lastStored_ = -1;
      break;
    }
    line[length++] = static_cast<char>(*byte);
    lastStored_ = *byte;
  }
  into.assign(std::string_view(line.data(), static_cast<std::size_t>(length)));
  return FileFailure::none;
}

}  // namespace kolp
