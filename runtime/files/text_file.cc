#include "runtime/files/text_file.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "base/file_chunk.h"
#include "base/run_error.h"
#include "base/utf8_text.h"
#include "runtime/files/short_file_name.h"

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

constexpr std::uint8_t ctrlZ = 26;
constexpr std::uint8_t carriageReturn = 13;
constexpr std::uint8_t lineFeed = 10;
constexpr std::uint8_t softLineEnd = 141;  // WordStar's, before a line feed
constexpr std::string_view utf8ByteOrderMark = "\xEF\xBB\xBF";

// The one place where a host failure becomes a run-time error code.
int errorCodeFor(FileFailure failure) {
  switch (failure) {
    case FileFailure::notFound: return fileNotFound;
    case FileFailure::cannotCreate: return tooManyFiles;
    case FileFailure::writeProtected: return 70;  // Disk Write Protect
    case FileFailure::notReady: return 71;        // Disk not Ready
    case FileFailure::diskFull: return diskFull;
    case FileFailure::mediaError: return 72;      // Disk Media Error
    case FileFailure::outOfHandles: return tooManyFiles;
    case FileFailure::none: break;
  }
  assert(false && "a host success is not an error");
  return 72;
}

// The error carries the host's own words for the failure, for the report after the run.
template <typename Host>
void raiseIfFailed(FileFailure failure, const Host& host) {
  if (failure != FileFailure::none) raiseError(errorCodeFor(failure), host.failureReason());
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

// An input file is read a chunk at a time (base/file_chunk.h): most documents come in one
// read, and the first chunk tells whether the file is a UTF-8 text.
static_assert(fileChunkBytes % blockSize == 0);

class TextFile {
 public:
  // `keepAlive`, for an input file: called before each block read after the first ones.
  TextFile(FileNumber number, FileMode mode, const ShortFileName& name,
           std::unique_ptr<HostFile> host, KeepAlive* keepAlive = nullptr)
      : number_(number), mode_(mode), name_(name), host_(std::move(host)), keepAlive_(keepAlive) {}

  FileNumber number() const { return number_; }
  FileMode mode() const { return mode_; }
  const ShortFileName& name() const { return name_; }
  const HostFile& hostFile() const { return *host_; }

  // Input side.
  // Reads the first blocks and tells from them how the file is read. Gives the failure of
  // the first read; a later one shows where its block is first needed. A host that holds
  // the first chunk in memory and has told how it is read serves those blocks without fail
  // whenever they are read, so they are read when a byte is first needed: a document the
  // program learns all it needs of from its note, or passes over by its name, costs no copy.
  FileFailure readFirstBlocks();
  TextEncoding encoding() const { return encoding_; }
  DocumentProperties properties() const { return host_->properties(); }
  bool atEnd() { return !peekByte(); }
  void readLine(Text& into);

  // Output side. Puts the bytes into the block buffer, writing each full block when another
  // byte needs its room; `taken` tells how many went in before a failed block write, after
  // which the buffer stays full.
  FileFailure putBytes(std::string_view bytes, std::size_t& taken);
  // Writes the buffer as the last block, whole, after the Ctrl-Z has been put.
  FileFailure writeLastBlock();
  // Output: marked as holding all it is to hold, which an end of the run then keeps.
  bool complete() const { return complete_; }
  void markComplete() { complete_ = true; }
  // Output: gives the file its name, once.
  bool named() const { return named_; }
  FileFailure keepUnderName() {
    FileFailure failure = host_->keepUnderName();
    named_ = failure == FileFailure::none;
    return failure;
  }

 private:
  // Reads the next blocks into the room from byte `from` on, which leaves the bytes before it
  // at hand; a read that ends within a block or brings nothing is the end of the file.
  FileFailure readInto(int from);
  // Reads the next blocks in place of those used up.
  FileFailure fillInput();
  // Reads the first blocks: as many as tell how the file is read, which the host may have
  // told already.
  FileFailure fillFirstBlocks(std::optional<bool> toldUtf8);
  // The bytes at hand are the first `count` of the room, the zero byte after them.
  void holdBytes(int count) {
    count_ = count;
    if (input_) (*input_)[static_cast<std::size_t>(count)] = 0;
  }
  // The next data byte, left unread; nothing when the data are used up. Raises a disk fault
  // met reading the next blocks.
  std::optional<std::uint8_t> peekByte();

  FileNumber number_;
  FileMode mode_;
  ShortFileName name_;
  std::unique_ptr<HostFile> host_;
  KeepAlive* keepAlive_;
  Block blockBuffer_{};
  int held_ = 0;  // output: bytes held in blockBuffer_
  bool complete_ = false;  // output: see markComplete
  bool named_ = false;     // output: under its name in place of the file that had it
  // Input: the blocks of the chunk read, `count_` bytes of them, the next unread one at
  // `next_`, and a zero byte after them, which ends every run the line read copies; the room
  // is made at the first read. Only the bytes read into it are ever looked at, so it is not
  // cleared.
  std::unique_ptr<std::array<std::uint8_t, fileChunkBytes + 1>> input_;
  bool firstBlocksDue_ = false;  // input: the host serves them when they are first needed
  int count_ = 0;
  int next_ = 0;
  bool dataUsedUp_ = false;  // input: past the end or at the Ctrl-Z, for good
  bool fileEnded_ = false;   // input: the last read reached the end of the file
  // Input: a fault met reading ahead at the open, for the read that would have met it.
  FileFailure laterFailure_ = FileFailure::none;
  TextEncoding encoding_ = TextEncoding::pc;
  // Input: the last data byte taken, zero bytes aside, when it was stored in a line; -1 when
  // it ended one (or none was taken yet).
  int lastStored_ = -1;
};

FileFailure TextFile::readInto(int from) {
  if (!input_) input_ = std::make_unique<std::array<std::uint8_t, fileChunkBytes + 1>>();
  std::span<std::uint8_t> room = std::span(*input_).first(fileChunkBytes).subspan(static_cast<std::size_t>(from));
  int bytesRead = 0;
  if (FileFailure failure = host_->readBlocks(room, bytesRead); failure != FileFailure::none) {
    return failure;
  }
  // A block that lies partly past the end of the file is completed with zero bytes, as the
  // whole block a PC reads: the line read drops them, but they still make a line.
  const int count = std::max(bytesRead, 0);
  const int whole = (count + blockSize - 1) / blockSize * blockSize;
  std::fill(room.begin() + count, room.begin() + whole, std::uint8_t{0});
  holdBytes(from + whole);
  fileEnded_ = count != whole || count == 0;
  return FileFailure::none;
}

FileFailure TextFile::fillInput() {
  next_ = 0;
  holdBytes(0);
  if (laterFailure_ != FileFailure::none) return laterFailure_;
  if (!fileEnded_) {
    if (FileFailure failure = readInto(0); failure != FileFailure::none) return failure;
  }
  if (count_ == 0) dataUsedUp_ = true;
  return FileFailure::none;
}

FileFailure TextFile::readFirstBlocks() {
  const std::optional<bool> toldUtf8 = host_->startIsUtf8Text();
  if (toldUtf8 && host_->firstChunk()) {
    encoding_ = *toldUtf8 ? TextEncoding::utf8 : TextEncoding::pc;
    firstBlocksDue_ = true;
    return FileFailure::none;
  }
  return fillFirstBlocks(toldUtf8);
}

FileFailure TextFile::fillFirstBlocks(std::optional<bool> toldUtf8) {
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
  encoding_ = (toldUtf8 ? *toldUtf8 : isUtf8Text(start())) ? TextEncoding::utf8 : TextEncoding::pc;
  // The byte-order mark that Windows programs put before UTF-8 text says only what the file
  // is: its first line begins after it.
  if (start().starts_with(utf8ByteOrderMark)) next_ = static_cast<int>(utf8ByteOrderMark.size());
  return FileFailure::none;
}

std::optional<std::uint8_t> TextFile::peekByte() {
  if (firstBlocksDue_) {
    firstBlocksDue_ = false;
    raiseIfFailed(fillFirstBlocks(host_->startIsUtf8Text()), *host_);
  }
  if (dataUsedUp_) return std::nullopt;
  if (next_ == count_) {
    // A read that goes on past the first blocks may be long: the run stays answerable. Only
    // a read the host is asked for counts; the end of a file already met reads nothing.
    if (keepAlive_ != nullptr && !fileEnded_ && laterFailure_ == FileFailure::none) keepAlive_->keepAlive();
    raiseIfFailed(fillInput(), *host_);
    if (dataUsedUp_) return std::nullopt;
  }
  std::uint8_t byte = (*input_)[static_cast<std::size_t>(next_)];
  if (byte == ctrlZ) {
    // The Ctrl-Z ends the text; nothing after it is ever read.
    dataUsedUp_ = true;
    return std::nullopt;
  }
  return byte;
}

// The line-end rule of a text file, the one place it is written. A CR ends the line, and a
// line feed does too, so a Linux file reads line by line as a PC file does. The line feed
// of WordStar's soft line end (141, zero bytes aside, in a file that is not UTF-8, where 141
// is part of a character) is stored instead and the line goes on, and so is every line feed
// that follows a stored line feed or CR, and a CR that follows a stored line feed in the same
// line: what follows a soft line end reads as it always has on a PC.
void TextFile::readLine(Text& into) {
  if (atEnd()) raiseError(inputPastEnd);
  std::array<char, maxLineLength> line;
  int length = 0;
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
    std::optional<std::uint8_t> byte = peekByte();
    if (!byte) break;
    ++next_;
    if (*byte == 0) continue;  // zero bytes are dropped
    bool afterLineFeed = length > 0 && static_cast<std::uint8_t>(line[length - 1]) == lineFeed;
    if (*byte == carriageReturn && !afterLineFeed) {
      if (peekByte() == lineFeed) ++next_;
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
}

FileFailure TextFile::putBytes(std::string_view bytes, std::size_t& taken) {
  taken = 0;
  while (taken < bytes.size()) {
    // A full buffer goes to the disk only when another byte needs its room.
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

FileFailure TextFile::writeLastBlock() {
  // The rest of the last block after the Ctrl-Z is Ctrl-Z bytes, the old convention for a
  // text file's last block: a reader that goes past the first Ctrl-Z finds no leftover text.
  std::fill(blockBuffer_.begin() + held_, blockBuffer_.end(), ctrlZ);
  return host_->writeBlock(blockBuffer_);
}

FileSet::FileSet(HostFiles& host) : host_(host) {}

// Files still open here were not closed by the program; they are let go without their last
// block, since nothing may be raised from a destructor, and an output file is removed.
FileSet::~FileSet() = default;

TextFile* FileSet::find(FileNumber n) const {
  for (const auto& file : open_) {
    if (file->number() == n) return file.get();
  }
  return nullptr;
}

bool FileSet::isOpen(FileNumber n) const { return find(n) != nullptr; }

int FileSet::numberCheck(FileNumber n) const {
  if (n < lowestNumber || n > highestNumber) return badFileNumber;
  if (isOpen(n)) return fileAlreadyOpen;
  return noRunError;
}

void FileSet::openInput(FileNumber n, const Text& name) {
  if (int code = tryOpenInput(n, name); code != noRunError) raiseError(code, std::move(openFailureReason_));
}

// A host with no handle left to open a file with would fail the open of any file alike: that
// is a fault of the run, not a property of the file named, and it is raised at once, so that
// no error trap passes the file over for it.
int FileSet::codeOrRaise(FileFailure failure) {
  if (failure == FileFailure::outOfHandles) raiseError(errorCodeFor(failure), std::move(openFailureReason_));
  return errorCodeFor(failure);
}

int FileSet::tryOpenInput(FileNumber n, const Text& name, std::string_view hostEntry) {
  openFailureReason_.clear();
  std::optional<ShortFileName> shortName = parseShortFileName(name, hostEntry);
  if (!shortName) return badFileNumber;
  if (int code = numberCheck(n); code != noRunError) return code;
  // The program opens no device through its files: its printer output has its own port.
  if (shortName->device != ShortFileName::Device::none) return fileNotFound;
  std::unique_ptr<HostFile> host;
  if (FileFailure failure = host_.openForReading(*shortName, host); failure != FileFailure::none) {
    openFailureReason_ = host_.failureReason();
    return codeOrRaise(failure);
  }
  // A file being written is never read back under another number while it is written: a
  // listing that names the report itself would otherwise take the report for a document.
  // The file opened is compared, not its name: an index pass opens every listed document
  // while the report is open, and looking every name up twice would double its cost.
  for (const auto& open : open_) {
    if (open->mode() == FileMode::output && host->sameFileAs(open->hostFile())) {
      return fileAlreadyOpen;
    }
  }
  auto file = std::make_unique<TextFile>(n, FileMode::input, *shortName, std::move(host), keepAlive_);
  // The first blocks are read at once, so a disk fault on the first shows in the open and the
  // end of an empty file is known right away. A failed open leaves the number free.
  if (FileFailure failure = file->readFirstBlocks(); failure != FileFailure::none) {
    openFailureReason_ = file->hostFile().failureReason();
    return codeOrRaise(failure);
  }
  open_.push_back(std::move(file));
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
  raiseIfFailed(host_.createForWriting(shortName, host), host_);
  open_.push_back(std::make_unique<TextFile>(n, FileMode::output, shortName, std::move(host)));
}

std::unique_ptr<TextFile> FileSet::release(TextFile* file) {
  auto it = std::find_if(open_.begin(), open_.end(), [&](const auto& open) { return open.get() == file; });
  std::unique_ptr<TextFile> owned = std::move(*it);
  open_.erase(it);
  return owned;
}

void FileSet::closeFile(FileNumber n) {
  TextFile* found = find(n);
  if (found == nullptr) return;
  // The file leaves the set before anything is written: whatever its last writes meet, the
  // number is free afterwards and the end of a run can go on closing the other files.
  std::unique_ptr<TextFile> file = release(found);
  if (file->mode() == FileMode::input) return;
  // A file whose completion fails is removed as it is let go: its name keeps the file it had.
  FileFailure failure = complete(*file);
  if (failure != FileFailure::none && !file->named()) leftAsItWas_ = true;
  raiseIfFailed(failure, file->hostFile());
}

FileFailure FileSet::complete(TextFile& file) {
  // A written file is always whole blocks long: the Ctrl-Z, then the buffer as the last
  // block, whole. Only then does it take its name, if it has not taken it already.
  std::size_t taken = 0;
  FileFailure failure = file.putBytes(std::string_view("\x1a", 1), taken);
  if (failure == FileFailure::none) failure = file.writeLastBlock();
  if (failure == FileFailure::none && !file.named()) failure = file.keepUnderName();
  return failure;
}

void FileSet::markComplete(FileNumber n) {
  TextFile& file = openFile(n);
  if (file.mode() != FileMode::output) raiseError(badFileMode);
  file.markComplete();
  // A failure leaves the name to the close, which meets the same failure and reports it.
  file.keepUnderName();
}

void FileSet::abandonIncomplete() {
  for (std::size_t i = open_.size(); i-- > 0;) {
    if (open_[i]->mode() == FileMode::output && !open_[i]->complete()) {
      release(open_[i].get());  // let go, the host removes it
      leftAsItWas_ = true;
    }
  }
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

void FileSet::readLine(FileNumber n, Text& into) {
  TextFile& file = openFile(n);
  if (file.mode() != FileMode::input) raiseError(inputPastEnd);
  file.readLine(into);
}

TextEncoding FileSet::encoding(FileNumber n) {
  TextFile& file = openFile(n);
  if (file.mode() != FileMode::input) raiseError(badFileMode);
  return file.encoding();
}

const FileNote* FileSet::note(FileNumber n) {
  TextFile& file = openFile(n);
  if (file.mode() != FileMode::input) raiseError(badFileMode);
  return file.hostFile().note();
}

DocumentProperties FileSet::properties(FileNumber n) {
  TextFile& file = openFile(n);
  if (file.mode() != FileMode::input) raiseError(badFileMode);
  return file.properties();
}

bool FileSet::atEnd(FileNumber n) {
  TextFile& file = openFile(n);
  if (file.mode() != FileMode::input) raiseError(badFileMode);
  return file.atEnd();
}

void FileSet::writeText(FileNumber n, const Text& text) {
  TextFile& file = openFile(n);
  if (file.mode() != FileMode::output) raiseError(badFileMode);
  put(file, text.bytes());
}

void FileSet::writeLine(FileNumber n, const Text& text) {
  TextFile& file = openFile(n);
  if (file.mode() != FileMode::output) raiseError(badFileMode);
  // The text, then the line end, each as writeText puts it: a block write may fail between.
  put(file, text.bytes());
  put(file, "\r\n");
}

void FileSet::put(TextFile& file, std::string_view bytes) {
  std::size_t taken = 0;
  FileFailure failure = file.putBytes(bytes, taken);
  if (failure == FileFailure::diskFull) {
    // A full disk releases the file at once, and the host removes it with the blocks
    // written before: the file of its name stays as it was. The number is free.
    std::string reason = file.hostFile().failureReason();
    release(&file);
    leftAsItWas_ = true;
    raiseError(diskFull, std::move(reason));
  }
  raiseIfFailed(failure, file.hostFile());
}

}  // namespace kolp
