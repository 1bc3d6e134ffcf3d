#include "runtime/text_file.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <cstring>
#include <optional>
#include <span>
#include <string_view>

#if defined(__SSE2__) && !defined(KOLP_PORTABLE)
#include <emmintrin.h>
#endif

#include "base/run_error.h"
#include "runtime/short_file_name.h"

namespace kolp {

namespace {

constexpr int badFileNumber = 52;
constexpr int fileNotFound = 53;
constexpr int badFileMode = 54;
constexpr int fileAlreadyOpen = 55;
constexpr int diskFull = 61;
constexpr int inputPastEnd = 62;
constexpr int tooManyFiles = 67;

constexpr FileNumber lowestNumber = 1;
constexpr FileNumber highestNumber = 127;
constexpr int maxLineLength = 255;

constexpr std::uint8_t ctrlZ = 26;
constexpr std::uint8_t carriageReturn = 13;
constexpr std::uint8_t lineFeed = 10;

// The one place where a host failure becomes a run-time error code.
int errorCodeFor(FileFailure failure) {
  switch (failure) {
    case FileFailure::notFound: return fileNotFound;
    case FileFailure::cannotCreate: return tooManyFiles;
    case FileFailure::writeProtected: return 70;  // Disk Write Protect
    case FileFailure::notReady: return 71;        // Disk not Ready
    case FileFailure::diskFull: return diskFull;
    case FileFailure::mediaError: return 72;      // Disk Media Error
    case FileFailure::none: break;
  }
  assert(false && "a host success is not an error");
  return 72;
}

void raiseIfFailed(FileFailure failure) {
  if (failure != FileFailure::none) raiseError(errorCodeFor(failure));
}

void raiseIfCode(int code) {
  if (code != noRunError) raiseError(code);
}

ShortFileName parseOrRaise(const Text& name) {
  std::optional<ShortFileName> parsed = parseShortFileName(name);
  if (!parsed) raiseError(badFileNumber);
  return *parsed;
}

}  // namespace

// The read-ahead of an input file: 32 blocks, the 4 KiB that the host reads at once. Most
// documents lie whole in it, so their lines are read without a look at a block's end. The
// host may lend its own memory instead; the room then holds nothing.
constexpr int inputBlocks = 32;
using InputRoom = std::array<std::uint8_t, inputBlocks * blockSize>;

class TextFile : public InputCursor {
 public:
  TextFile(FileNumber number, FileMode mode, const ShortFileName& name,
           std::unique_ptr<HostFile> host)
      : number_(number), mode_(mode), name_(name), host_(std::move(host)) {}
  TextFile() = default;

  // Readies the record for an input open of the name; the host file is opened into hostSlot.
  // Only the bytes read into the input room are ever looked at, so it is not cleared.
  void startInput(FileNumber number, const ShortFileName& name) {
    number_ = number;
    mode_ = FileMode::input;
    name_ = name;
    blocks = input_.data();
    held = 0;
    position = 0;
    dataUsedUp_ = false;
  }
  std::unique_ptr<HostFile>& hostSlot() { return host_; }
  // Lets the host file go (closing it), so the record can wait for the next input open.
  void dropHost() { host_.reset(); }

  FileNumber number() const { return number_; }
  FileMode mode() const { return mode_; }
  const ShortFileName& name() const { return name_; }
  const HostFile& hostFile() const { return *host_; }

  // Input side.
  FileFailure readFirstBlocks() { return fillInput(); }
  bool atEnd() {
    if (position < held && blocks[position] != ctrlZ) [[likely]] return false;
    return atEndCarefully();
  }
  // readLine where the fast way of FileSet::readLine does not go: the end raises 62, and the
  // line, which starts with `run` ordinary bytes at the position, is read the careful way.
  [[gnu::noinline]] void readLineCarefully(Text& out, std::size_t run) {
    if (atEnd()) raiseError(inputPastEnd);
    readLineOnward(out, run);
  }

  // Output side. On a failed block write the byte is not taken and the buffer stays full.
  FileFailure putByte(std::uint8_t byte);
  // Puts the bytes one after the other as putByte does, a run at a time; `taken` tells how
  // many went in before a failure.
  FileFailure putBytes(std::string_view bytes, std::size_t& taken);
  // Puts the bytes, and the line end when asked, if they fit in the room left in the block
  // buffer, so that no block is due; false, with nothing put, when they do not fit.
  bool putInRoom(std::string_view bytes, bool lineEnd) {
    std::size_t count = bytes.size() + (lineEnd ? 2 : 0);
    if (count > static_cast<std::size_t>(blockSize - held_)) return false;
    std::uint8_t* to = blockBuffer_.data() + held_;
    std::memcpy(to, bytes.data(), bytes.size());
    if (lineEnd) {
      to[bytes.size()] = carriageReturn;
      to[bytes.size() + 1] = lineFeed;
    }
    held_ += static_cast<int>(count);
    return true;
  }
  FileFailure writeLastBlock() { return host_->writeBlock(blockBuffer_); }

 private:
  FileFailure fillInput();
  // The next data byte, left unread; nothing when the data are used up.
  std::optional<std::uint8_t> peekByte() {
    // An unread byte at hand other than the Ctrl-Z is the answer at once; nothing is at hand
    // once the data are used up.
    if (position < held && blocks[position] != ctrlZ) [[likely]] return blocks[position];
    return peekByteCarefully();
  }
  // peekByte at the end of the input room, at the Ctrl-Z or past the end of the data.
  std::optional<std::uint8_t> peekByteCarefully();
  // atEnd there; kept out of line, so that the quick answer of atEnd stays small.
  [[gnu::noinline]] bool atEndCarefully() { return !peekByteCarefully().has_value(); }
  // The rest of readLine, for a line that the blocks at hand do not hold whole or that needs
  // the byte-by-byte rules; the line starts with `run` ordinary bytes at the position.
  void readLineOnward(Text& out, std::size_t run);

  FileNumber number_ = 0;
  FileMode mode_ = FileMode::input;
  ShortFileName name_;
  std::unique_ptr<HostFile> host_;
  // Output: starts as zero bytes and keeps the previous block's bytes as it is refilled:
  // what follows the Ctrl-Z in a written file's last block is whatever the buffer held.
  Block blockBuffer_{};
  // Input: where a host that lends no memory of its own reads the blocks.
  InputRoom input_;
  int held_ = 0;  // output: bytes held in blockBuffer_
  bool dataUsedUp_ = false;  // input: past the end or at the Ctrl-Z, for good
};

FileFailure TextFile::fillInput() {
  // The blocks are seen where the host has them, or read into the room; either way a block
  // that lies partly past the end of the file comes completed with zero bytes. What was at
  // hand before is used up, so nothing refers to it any more.
  std::span<const std::uint8_t> lent;
  if (FileFailure failure = host_->lendBlocks(input_, lent); failure != FileFailure::none) {
    return failure;
  }
  assert(lent.size() % blockSize == 0 && lent.size() <= 1u << 20);
  blocks = lent.data();
  held = static_cast<int>(lent.size());
  position = 0;
  if (held == 0) dataUsedUp_ = true;
  return FileFailure::none;
}

std::optional<std::uint8_t> TextFile::peekByteCarefully() {
  if (dataUsedUp_) return std::nullopt;
  if (position == held) {
    raiseIfFailed(fillInput());
    if (dataUsedUp_) return std::nullopt;
  }
  std::uint8_t byte = blocks[position];
  if (byte == ctrlZ) {
    // The Ctrl-Z ends the text; nothing after it is ever read.
    dataUsedUp_ = true;
    held = 0;
    position = 0;
    return std::nullopt;
  }
  return byte;
}

namespace {

// The bytes that readLine must look at by itself: a zero byte (dropped), a CR (a possible line
// end) and the Ctrl-Z (the end of the text). Every other byte is copied as it stands.
constexpr std::array<bool, 256> needsALook = [] {
  std::array<bool, 256> table{};
  table[0] = table[carriageReturn] = table[ctrlZ] = true;
  return table;
}();

#if defined(__SSE2__) && !defined(KOLP_PORTABLE)
// Sixteen bytes with each byte below 32 made zero and every other byte not: the byte less 31,
// stopped at zero.
__m128i below32AsZero(const std::uint8_t* bytes) {
  return _mm_subs_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes)), _mm_set1_epi8(31));
}

// One bit for each zero byte of sixteen, the first byte lowest.
unsigned zeroMask(__m128i sixteen) {
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(sixteen, _mm_setzero_si128())));
}
#endif

// The position of the first byte below 32 from `i` on, or `count` when there is none.
#if defined(__SSE2__) && !defined(KOLP_PORTABLE)
// Bytes are tested 32 at a time with the processor's vector instructions, then sixteen; the
// last few are tested among the last sixteen, without the bytes before `i`.
[[gnu::always_inline]] inline std::size_t firstBelow32(const std::uint8_t* bytes, std::size_t i,
                                                      std::size_t count) {
  if (count < 16) {
    while (i < count && bytes[i] >= 32) ++i;
    return i;
  }
  for (; count - i >= 32; i += 32) {
    unsigned mask = zeroMask(below32AsZero(bytes + i)) | zeroMask(below32AsZero(bytes + i + 16)) << 16;
    if (mask != 0) return i + std::countr_zero(mask);
  }
  if (count - i >= 16) {
    if (unsigned mask = zeroMask(below32AsZero(bytes + i)); mask != 0) return i + std::countr_zero(mask);
    i += 16;
  }
  if (i == count) return count;
  std::size_t last = count - 16;
  unsigned mask = zeroMask(below32AsZero(bytes + last)) >> (i - last);
  return mask != 0 ? i + std::countr_zero(mask) : count;
}
#else
// Eight bytes of a buffer as one word, the first byte lowest.
std::uint64_t wordAt(const std::uint8_t* bytes) {
  std::uint64_t word = 0;
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(&word, bytes, sizeof word);
  } else {
    for (int k = 7; k >= 0; --k) word = word << 8 | bytes[k];
  }
  return word;
}

// The high bit of each byte below 32 set. A byte below 32 borrows from the byte after it,
// which may then show falsely, so only the lowest flag is to be trusted.
std::uint64_t below32Flags(std::uint64_t word) {
  constexpr std::uint64_t eachByte = 0x0101010101010101;
  constexpr std::uint64_t highBits = 0x8080808080808080;
  return (word - 32 * eachByte) & ~word & highBits;
}

std::size_t firstFlagged(std::uint64_t flags) {
  return static_cast<std::size_t>(std::countr_zero(flags)) / 8;
}

// Bytes are tested sixteen at a time as two 64-bit words; the last few are tested together
// with bytes before them that are already known to be 32 or more.
std::size_t firstBelow32(const std::uint8_t* bytes, std::size_t i, std::size_t count) {
  if (count - i < 8) {
    while (i < count && bytes[i] >= 32) ++i;
    return i;
  }
  for (; count - i >= 16; i += 16) {
    std::uint64_t low = below32Flags(wordAt(bytes + i));
    std::uint64_t high = below32Flags(wordAt(bytes + i + 8));
    if ((low | high) != 0) return i + (low != 0 ? firstFlagged(low) : 8 + firstFlagged(high));
  }
  if (count - i >= 8) {
    if (std::uint64_t flags = below32Flags(wordAt(bytes + i)); flags != 0) return i + firstFlagged(flags);
    i += 8;
  }
  if (i == count) return count;
  std::uint64_t flags = below32Flags(wordAt(bytes + count - 8));
  return flags != 0 ? count - 8 + firstFlagged(flags) : count;
}
#endif

// The number of bytes at the start of `bytes` before the first one that needs a look. All
// three lie below 32, where ordinary text holds little else, so the bytes below 32 are found
// first and only they are looked up.
[[gnu::always_inline]] inline std::size_t ordinaryRun(const std::uint8_t* bytes, std::size_t count) {
  std::size_t i = 0;
  for (;;) {
    i = firstBelow32(bytes, i, count);
    if (i == count || needsALook[bytes[i]]) return i;
    ++i;  // a line feed, a tab or another control code is copied like any other byte
  }
}

}  // namespace

void TextFile::readLineOnward(Text& out, std::size_t run) {
  std::array<char, maxLineLength> line;
  int length = 0;
  for (;;) {
    // Ordinary bytes are copied from the blocks at hand a run at a time; a zero byte, a CR,
    // the Ctrl-Z and the end of the blocks go the careful way below.
    std::memcpy(line.data() + length, blocks + position, run);
    length += static_cast<int>(run);
    position += static_cast<int>(run);
    if (length == maxLineLength) break;
    std::optional<std::uint8_t> byte = peekByte();
    if (!byte) break;
    ++position;
    if (*byte != 0) {
      // A CR ends the line, except right after a line feed (or a run of them), where it is
      // stored like any other byte: a line feed on its own never splits the text.
      bool afterLineFeed = length > 0 && static_cast<std::uint8_t>(line[length - 1]) == lineFeed;
      if (*byte == carriageReturn && !afterLineFeed) {
        if (std::optional<std::uint8_t> next = peekByte(); next == lineFeed) ++position;
        break;
      }
      line[length++] = static_cast<char>(*byte);
      if (length == maxLineLength) break;
    }
    run = 0;
    if (position < held) {
      auto room = static_cast<std::size_t>(std::min(held - position, maxLineLength - length));
      run = ordinaryRun(blocks + position, room);
    }
  }
  out.assignDistinct(std::string_view(line.data(), static_cast<std::size_t>(length)));
}

FileFailure TextFile::putByte(std::uint8_t byte) {
  if (held_ == blockSize) {
    FileFailure failure = host_->writeBlock(blockBuffer_);
    if (failure != FileFailure::none) return failure;
    held_ = 0;
  }
  blockBuffer_[held_++] = byte;
  return FileFailure::none;
}

FileFailure TextFile::putBytes(std::string_view bytes, std::size_t& taken) {
  taken = 0;
  while (taken < bytes.size()) {
    // A full buffer goes to the disk only when another byte needs its room, as with putByte.
    if (held_ == blockSize) {
      FileFailure failure = host_->writeBlock(blockBuffer_);
      if (failure != FileFailure::none) return failure;
      held_ = 0;
    }
    std::size_t run = std::min(bytes.size() - taken, static_cast<std::size_t>(blockSize - held_));
    std::memcpy(blockBuffer_.data() + held_, bytes.data() + taken, run);
    held_ += static_cast<int>(run);
    taken += run;
  }
  return FileFailure::none;
}

FileSet::FileSet(HostFiles& host) : host_(host) {}

// Files still open here were not closed by the program; they are let go without their last
// block, since nothing may be raised from a destructor.
FileSet::~FileSet() = default;

bool FileSet::isOpen(FileNumber n) const { return find(n) != nullptr; }

void FileSet::add(std::unique_ptr<TextFile> file) {
  static_assert(highestNumber < std::tuple_size_v<decltype(byNumber_)>);
  static_assert(highestNumber < std::tuple_size_v<decltype(reading_)>);
  auto n = static_cast<std::size_t>(file->number());
  byNumber_[n] = file.get();
  if (file->mode() == FileMode::input) reading_[n] = file.get();
  open_.push_back(std::move(file));
}

int FileSet::numberCheck(FileNumber n) const {
  if (n < lowestNumber || n > highestNumber) return badFileNumber;
  if (isOpen(n)) return fileAlreadyOpen;
  return noRunError;
}

void FileSet::openInput(FileNumber n, const Text& name) { raiseIfCode(tryOpenInput(n, name)); }

int FileSet::tryOpenInput(FileNumber n, const Text& name) {
  std::optional<ShortFileName> shortName = parseShortFileName(name);
  if (!shortName) return badFileNumber;
  if (int code = numberCheck(n); code != noRunError) return code;
  // The program opens no device through its files: its printer output has its own port.
  if (shortName->device != ShortFileName::Device::none) return fileNotFound;
  // The record of the last input file closed is used again, so opening the documents of a
  // listing one after the other as file 1 makes no new record each time.
  if (!spare_) spare_ = std::make_unique<TextFile>();
  TextFile& file = *spare_;
  file.startInput(n, *shortName);
  if (FileFailure failure = host_.openForReading(*shortName, file.hostSlot());
      failure != FileFailure::none) {
    file.dropHost();
    return errorCodeFor(failure);
  }
  // A file being written is never read back under another number while it is written: a
  // listing that names the report itself would otherwise take the report for a document.
  // The file opened is compared, not its name: an index pass opens every listed document
  // while the report is open, and looking every name up twice would double its cost.
  for (const auto& open : open_) {
    if (open->mode() == FileMode::output && file.hostFile().sameFileAs(open->hostFile())) {
      file.dropHost();
      return fileAlreadyOpen;
    }
  }
  // The first blocks are read at once, so a disk fault on the first shows in the open and the
  // end of an empty file is known right away. A failed open leaves the number free.
  if (FileFailure failure = file.readFirstBlocks(); failure != FileFailure::none) {
    file.dropHost();
    return errorCodeFor(failure);
  }
  add(std::move(spare_));
  return noRunError;
}

void FileSet::openOutput(FileNumber n, const Text& name) {
  ShortFileName shortName = parseOrRaise(name);
  raiseIfCode(numberCheck(n));
  // The program writes no device through its files either.
  bool device = shortName.device != ShortFileName::Device::none;
  // A file open under another number, in either mode, may not be opened for output: two
  // writers, or a writer and a reader, of one file would lose its data. Every drive letter
  // and every spelling that the host takes for the same file counts as that file.
  for (const auto& file : open_) {
    if (!device && host_.sameFile(shortName, file->name())) raiseError(fileAlreadyOpen);
  }
  if (device) raiseError(tooManyFiles);
  std::unique_ptr<HostFile> host;
  raiseIfFailed(host_.createForWriting(shortName, host));
  add(std::make_unique<TextFile>(n, FileMode::output, shortName, std::move(host)));
}

std::unique_ptr<TextFile> FileSet::release(TextFile* file) {
  // The document, opened last, is the one closed again and again.
  auto it = open_.end() - 1;
  while (it->get() != file) --it;
  std::unique_ptr<TextFile> owned = std::move(*it);
  open_.erase(it);
  byNumber_[static_cast<std::size_t>(owned->number())] = nullptr;
  reading_[static_cast<std::size_t>(owned->number())] = nullptr;
  return owned;
}

void FileSet::closeFile(FileNumber n) {
  TextFile* found = find(n);
  if (found == nullptr) return;
  // The file leaves the set before anything is written: whatever its last writes meet, the
  // number is free afterwards and the end of a run can go on closing the other files.
  std::unique_ptr<TextFile> file = release(found);
  if (file->mode() == FileMode::input) {
    file->dropHost();
    spare_ = std::move(file);
    return;
  }
  // A written file is always whole blocks long: the Ctrl-Z, then the buffer as the last
  // block, whole; bytes after the Ctrl-Z are whatever the buffer held.
  raiseIfFailed(file->putByte(ctrlZ));
  raiseIfFailed(file->writeLastBlock());
}

void FileSet::closeAll() {
  while (!open_.empty()) closeFile(open_.back()->number());
}

TextFile& FileSet::openFile(FileNumber n) const {
  TextFile* file = find(n);
  if (file == nullptr) raiseError(badFileNumber);
  return *file;
}

Text FileSet::readLine(FileNumber n) {
  Text line;
  readLine(n, line);
  return line;
}

void FileSet::refuseLineRead(FileNumber n) const {
  openFile(n);
  raiseError(inputPastEnd);  // an output file
}

void FileSet::readLine(FileNumber n, Text& line) {
  InputCursor* in = reading(n);
  if (in == nullptr) [[unlikely]] refuseLineRead(n);
  // Most lines lie whole in the blocks at hand and end there in CR LF, without a line feed
  // right before the CR and within the longest line: such a line is made straight from the
  // blocks. The look goes no further than the longest line. At the end of the blocks, at the
  // Ctrl-Z and past the end of the data nothing ordinary comes first, so the end test is
  // made the careful way.
  const std::uint8_t* start = in->blocks + in->position;
  auto room = static_cast<std::size_t>(in->held - in->position);
  std::size_t reach = std::min<std::size_t>(room, maxLineLength);
  std::size_t run = ordinaryRun(start, reach);
  if (run < reach && run + 1 < room && start[run] == carriageReturn && start[run + 1] == lineFeed &&
      (run == 0 || start[run - 1] != lineFeed)) [[likely]] {
    in->position += static_cast<int>(run) + 2;
    line.assignDistinct(std::string_view(reinterpret_cast<const char*>(start), run));
    return;
  }
  static_cast<TextFile*>(in)->readLineCarefully(line, run);
}

bool FileSet::atEndCarefully(FileNumber n) {
  TextFile& file = openFile(n);
  if (file.mode() != FileMode::input) raiseError(badFileMode);
  return file.atEnd();
}

void FileSet::writeText(FileNumber n, const Text& text) {
  TextFile& file = openFile(n);
  if (file.mode() != FileMode::output) raiseError(badFileMode);
  // Most texts fit in the room left in the block buffer, and then no block is due.
  if (file.putInRoom(text.bytes(), false)) [[likely]] return;
  putCarefully(file, text.bytes());
}

void FileSet::putCarefully(TextFile& file, std::string_view bytes) {
  std::size_t taken = 0;
  FileFailure failure = file.putBytes(bytes, taken);
  if (failure == FileFailure::diskFull) {
    // A full disk releases the file at once with the blocks written before it, without a
    // Ctrl-Z; the number is free.
    release(&file);
    raiseError(diskFull);
  }
  raiseIfFailed(failure);
}

void FileSet::writeLine(FileNumber n, const Text& text) {
  TextFile& file = openFile(n);
  if (file.mode() != FileMode::output) raiseError(badFileMode);
  if (file.putInRoom(text.bytes(), true)) [[likely]] return;
  // The text, then the line end, each as writeText puts it: a block write may fail between.
  putCarefully(file, text.bytes());
  static constexpr std::string_view lineEnd = "\r\n";
  putCarefully(file, lineEnd);
}

}  // namespace kolp
