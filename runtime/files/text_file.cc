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

#include "base/run_error.h"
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

constexpr std::uint8_t ctrlZ = 26;

constexpr FileNumber lowestNumber = 1;
constexpr FileNumber highestNumber = 127;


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

class TextFile {
 public:
  // `keepAlive`, for an input file: called before each block read after the first ones;
  // `room`, the room it reads into, when one is at hand.
  TextFile(FileNumber number, FileMode mode, const ShortFileName& name, std::unique_ptr<HostFile> host,
           KeepAlive* keepAlive = nullptr, std::unique_ptr<ChunkRoom> room = nullptr)
      : number_(number),
        mode_(mode),
        name_(name),
        host_(std::move(host)),
        blocks_(*host_),
        input_(blocks_, keepAlive, std::move(room)) {}

  FileNumber number() const { return number_; }
  FileMode mode() const { return mode_; }
  const ShortFileName& name() const { return name_; }
  const HostFile& hostFile() const { return *host_; }

  // Input side (text_input.h). The first blocks are read at the open; a failure of a later
  // read is raised with the host's words for it.
  FileFailure readFirstBlocks() { return input_.readFirstBlocks(host_->startIsUtf8Text()); }
  TextEncoding encoding() { return input_.encoding(); }
  DocumentProperties properties() const { return host_->properties(); }
  bool atEnd() {
    FileFailure failure = FileFailure::none;
    const bool end = input_.atEnd(failure);
    raiseIfFailed(failure, *host_);
    return end;
  }
  void readLine(Text& into) {
    if (atEnd()) raiseError(inputPastEnd);
    raiseIfFailed(input_.readLine(into), *host_);
  }
  // Input, done with: the room its bytes were read into last.
  std::unique_ptr<ChunkRoom> takeRoom() { return input_.takeRoom(); }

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
  // The host's file as the blocks of an input text.
  class HostBlocks : public BlockSource {
   public:
    explicit HostBlocks(HostFile& file) : file_(file) {}
    FileFailure readBlocks(std::span<std::uint8_t> room, int& bytesRead) override {
      return file_.readBlocks(room, bytesRead);
    }
    FileFailure readChunk(std::unique_ptr<ChunkRoom>& room, int& bytesRead) override {
      return file_.readChunk(room, bytesRead);
    }

   private:
    HostFile& file_;
  };

  FileNumber number_;
  FileMode mode_;
  ShortFileName name_;
  std::unique_ptr<HostFile> host_;
  HostBlocks blocks_;
  TextInput input_;  // input: the reading of its bytes
  Block blockBuffer_{};
  int held_ = 0;  // output: bytes held in blockBuffer_
  bool complete_ = false;  // output: see markComplete
  bool named_ = false;     // output: under its name in place of the file that had it
};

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
  auto file = std::make_unique<TextFile>(n, FileMode::input, *shortName, std::move(host), keepAlive_,
                                         std::move(spareRoom_));
  // The first blocks are read at once, so a disk fault on the first shows in the open and the
  // end of an empty file is known right away. A failed open leaves the number free.
  if (FileFailure failure = file->readFirstBlocks(); failure != FileFailure::none) {
    openFailureReason_ = file->hostFile().failureReason();
    spareRoom_ = file->takeRoom();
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
  if (file->mode() == FileMode::input) {
    spareRoom_ = file->takeRoom();
    return;
  }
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
