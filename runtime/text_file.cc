#include "runtime/text_file.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstring>
#include <optional>
#include <string_view>

#include "runtime/run_error.h"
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

ShortFileName parseOrRaise(const Text& name) {
  std::optional<ShortFileName> parsed = parseShortFileName(name);
  if (!parsed) raiseError(badFileNumber);
  return *parsed;
}

}  // namespace

class TextFile {
 public:
  TextFile(FileNumber number, FileMode mode, const ShortFileName& name,
           std::unique_ptr<HostFile> host)
      : number_(number), mode_(mode), name_(name), host_(std::move(host)) {}
  TextFile() = default;

  // Readies the record for an input open of the name; the host file is opened into hostSlot.
  void startInput(FileNumber number, const ShortFileName& name) {
    number_ = number;
    mode_ = FileMode::input;
    name_ = name;
    buffer_ = Block{};
    held_ = 0;
    position_ = 0;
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
  FileFailure readFirstBlock() { return fillBuffer(); }
  bool atEnd() { return !peekByte().has_value(); }
  void readLine(Text& line);

  // Output side. On a failed block write the byte is not taken and the buffer stays full.
  FileFailure putByte(std::uint8_t byte);
  // Puts the bytes one after the other as putByte does, a run at a time; `taken` tells how
  // many went in before a failure.
  FileFailure putBytes(std::string_view bytes, std::size_t& taken);
  FileFailure writeLastBlock() { return host_->writeBlock(buffer_); }

 private:
  FileFailure fillBuffer();
  std::optional<std::uint8_t> peekByte();

  FileNumber number_ = 0;
  FileMode mode_ = FileMode::input;
  ShortFileName name_;
  std::unique_ptr<HostFile> host_;
  // Starts as zero bytes and keeps the previous block's bytes as it is refilled: what follows
  // the Ctrl-Z in a written file's last block is whatever the buffer held before.
  Block buffer_{};
  int held_ = 0;      // output: bytes held in the buffer; input: bytes the buffer holds
  int position_ = 0;  // input: the next unread byte in the buffer
  bool dataUsedUp_ = false;  // input: past the end or at the Ctrl-Z, for good
};

FileFailure TextFile::fillBuffer() {
  int bytesRead = 0;
  if (FileFailure failure = host_->readBlock(buffer_, bytesRead); failure != FileFailure::none) {
    return failure;
  }
  position_ = 0;
  if (bytesRead <= 0) {
    held_ = 0;
    dataUsedUp_ = true;
    return FileFailure::none;
  }
  // A block that lies partly past the end of the file is completed with zero bytes.
  for (int i = bytesRead; i < blockSize; ++i) buffer_[i] = 0;
  held_ = blockSize;
  return FileFailure::none;
}

std::optional<std::uint8_t> TextFile::peekByte() {
  if (dataUsedUp_) return std::nullopt;
  if (position_ == held_) {
    raiseIfFailed(fillBuffer());
    if (dataUsedUp_) return std::nullopt;
  }
  std::uint8_t byte = buffer_[position_];
  if (byte == ctrlZ) {
    // The Ctrl-Z ends the text; nothing after it is ever read.
    dataUsedUp_ = true;
    held_ = 0;
    position_ = 0;
    return std::nullopt;
  }
  return byte;
}

namespace {

// The bytes of a run before the first one that readLine must look at by itself: a zero byte
// (dropped), a CR (a possible line end) or the Ctrl-Z (the end of the text). Each search is
// cut off where the one before found its byte, so the whole run is looked at once at most
// per kind.
std::size_t ordinaryRun(const std::uint8_t* bytes, std::size_t count) {
  for (std::uint8_t special : {carriageReturn, std::uint8_t{0}, ctrlZ}) {
    if (const void* found = std::memchr(bytes, special, count)) {
      count = static_cast<std::size_t>(static_cast<const std::uint8_t*>(found) - bytes);
    }
  }
  return count;
}

}  // namespace

void TextFile::readLine(Text& out) {
  if (!peekByte()) raiseError(inputPastEnd);
  std::array<char, maxLineLength> line;
  int length = 0;
  while (length < maxLineLength) {
    // Ordinary bytes are copied straight from the block buffer a run at a time; a zero byte,
    // a CR, the Ctrl-Z and the end of the buffer go the careful way below.
    if (position_ < held_) {
      std::size_t room = static_cast<std::size_t>(std::min(held_ - position_, maxLineLength - length));
      std::size_t run = ordinaryRun(buffer_.data() + position_, room);
      std::memcpy(line.data() + length, buffer_.data() + position_, run);
      length += static_cast<int>(run);
      position_ += static_cast<int>(run);
      if (length == maxLineLength) break;
    }
    std::optional<std::uint8_t> byte = peekByte();
    if (!byte) break;
    ++position_;
    if (*byte == 0) continue;
    // A CR ends the line, except right after a line feed (or a run of them), where it is
    // stored like any other byte: a line feed on its own never splits the text.
    bool afterLineFeed = length > 0 && static_cast<std::uint8_t>(line[length - 1]) == lineFeed;
    if (*byte == carriageReturn && !afterLineFeed) {
      if (std::optional<std::uint8_t> next = peekByte(); next == lineFeed) ++position_;
      break;
    }
    line[length++] = static_cast<char>(*byte);
  }
  out.assign(std::string_view(line.data(), length));
}

FileFailure TextFile::putByte(std::uint8_t byte) {
  if (held_ == blockSize) {
    FileFailure failure = host_->writeBlock(buffer_);
    if (failure != FileFailure::none) return failure;
    held_ = 0;
  }
  buffer_[held_++] = byte;
  return FileFailure::none;
}

FileFailure TextFile::putBytes(std::string_view bytes, std::size_t& taken) {
  taken = 0;
  while (taken < bytes.size()) {
    // A full buffer goes to the disk only when another byte needs its room, as with putByte.
    if (held_ == blockSize) {
      FileFailure failure = host_->writeBlock(buffer_);
      if (failure != FileFailure::none) return failure;
      held_ = 0;
    }
    std::size_t run = std::min(bytes.size() - taken, static_cast<std::size_t>(blockSize - held_));
    std::memcpy(buffer_.data() + held_, bytes.data() + taken, run);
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

TextFile* FileSet::find(FileNumber n) const {
  for (const auto& file : open_) {
    if (file->number() == n) return file.get();
  }
  return nullptr;
}

void FileSet::checkNumberFree(FileNumber n) const {
  if (n < lowestNumber || n > highestNumber) raiseError(badFileNumber);
  if (isOpen(n)) raiseError(fileAlreadyOpen);
}

void FileSet::openInput(FileNumber n, const Text& name) {
  ShortFileName shortName = parseOrRaise(name);
  checkNumberFree(n);
  // The program opens no device through its files: its printer output has its own port.
  if (shortName.device != ShortFileName::Device::none) raiseError(fileNotFound);
  // The record being opened is held by the set, not by this function, so a failed open
  // leaves nothing here to clean up while the error travels to the trap of a probe-open.
  if (!spare_) spare_ = std::make_unique<TextFile>();
  TextFile& file = *spare_;
  file.startInput(n, shortName);
  if (FileFailure failure = host_.openForReading(shortName, file.hostSlot());
      failure != FileFailure::none) {
    file.dropHost();
    raiseError(errorCodeFor(failure));
  }
  // A file being written is never read back under another number while it is written: a
  // listing that names the report itself would otherwise take the report for a document.
  // The file opened is compared, not its name: an index pass opens every listed document
  // while the report is open, and looking every name up twice would double its cost.
  for (const auto& open : open_) {
    if (open->mode() == FileMode::output && file.hostFile().sameFileAs(open->hostFile())) {
      file.dropHost();
      raiseError(fileAlreadyOpen);
    }
  }
  // The first block is read at once, so a disk fault on it shows in the open and the end of
  // an empty file is known right away. A failed open leaves the number free.
  if (FileFailure failure = file.readFirstBlock(); failure != FileFailure::none) {
    file.dropHost();
    raiseError(errorCodeFor(failure));
  }
  open_.insert(open_.begin(), std::move(spare_));
}

void FileSet::openOutput(FileNumber n, const Text& name) {
  ShortFileName shortName = parseOrRaise(name);
  checkNumberFree(n);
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
  open_.insert(open_.begin(),
               std::make_unique<TextFile>(n, FileMode::output, shortName, std::move(host)));
}

std::unique_ptr<TextFile> FileSet::release(TextFile* file) {
  for (auto it = open_.begin(); it != open_.end(); ++it) {
    if (it->get() == file) {
      std::unique_ptr<TextFile> owned = std::move(*it);
      open_.erase(it);
      return owned;
    }
  }
  return nullptr;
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
  while (!open_.empty()) closeFile(open_.front()->number());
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

void FileSet::readLine(FileNumber n, Text& line) {
  TextFile& file = openFile(n);
  if (file.mode() != FileMode::input) raiseError(inputPastEnd);
  file.readLine(line);
}

bool FileSet::atEnd(FileNumber n) {
  TextFile& file = openFile(n);
  if (file.mode() != FileMode::input) raiseError(badFileMode);
  return file.atEnd();
}

void FileSet::writeText(FileNumber n, const Text& text) {
  TextFile& file = openFile(n);
  if (file.mode() != FileMode::output) raiseError(badFileMode);
  std::size_t taken = 0;
  FileFailure failure = file.putBytes(text.bytes(), taken);
  if (failure == FileFailure::diskFull) {
    // A full disk releases the file at once with the blocks written before it, without a
    // Ctrl-Z; the number is free.
    release(&file);
    raiseError(diskFull);
  }
  raiseIfFailed(failure);
}

void FileSet::writeLine(FileNumber n, const Text& text) {
  static const Text lineEnd("\r\n");
  writeText(n, text);
  writeText(n, lineEnd);
}

}  // namespace kolp
