#pragma once
// Sequential PC text files: lines end in CR LF, a Ctrl-Z ends the text, data move in 128-byte
// blocks. Files are open under a FileNumber from 1 to 127; every failure raises a RunError.

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/host_files.h"
#include "base/text_ops.h"

namespace kolp {

using FileNumber = int;

// What tryOpenInput gives for an open that succeeded; run-time error codes start at 1.
constexpr int noRunError = 0;

enum class FileMode { input, output };

// Where the reading of an input file stands: the part of an open file that the end test and
// the line read look at first, kept here so that the end test, made before every line read,
// is answered in the caller while a data byte other than the Ctrl-Z is at hand.
struct InputCursor {
  const std::uint8_t* blocks = nullptr;  // the blocks at hand, a partial last one completed
  int held = 0;                          // with zero bytes; bytes at hand
  int position = 0;                      // the next unread one
};

// One open file with its block buffer.
class TextFile;

// The set of open files, the most recently opened first.
class FileSet {
 public:
  explicit FileSet(HostFiles& host);
  ~FileSet();
  FileSet(const FileSet&) = delete;
  FileSet& operator=(const FileSet&) = delete;

  // Opens a file for input and reads its first block. Raises 52 (malformed name, bad number),
  // 55 (number open; the file open for output under another number), 53 (no such file, or a
  // device name: no device is opened through files), or a disk fault from the first block.
  void openInput(FileNumber n, const Text& name);
  // openInput, with the code it would raise given back instead, noRunError when the file is
  // open. For the probe-open of a document, where a name that opens no file is a matter of
  // course and the code goes to the error trap.
  int tryOpenInput(FileNumber n, const Text& name);
  // Creates (or empties) a file for output. Raises 52, 55 (number open; the same file open
  // under another number, in any spelling), 67 (cannot be created, or a device name), 70
  // (write-protected), or another disk fault.
  void openOutput(FileNumber n, const Text& name);
  // Closes a file: an output file gets its Ctrl-Z and its last block, whole. Nothing happens
  // for a number that is not open. The number is free afterwards even when a block write
  // fails: a full disk (61) or another disk fault is raised after the file is released.
  void closeFile(FileNumber n);
  // Closes every open file, the most recently opened first.
  void closeAll();
  // The next line, without its line end, at most 255 characters. Raises 62 (no data left,
  // or an output file), 52 (not open), or a disk fault.
  Text readLine(FileNumber n);
  // readLine into a text the caller keeps, which saves an allocation for every line read.
  void readLine(FileNumber n, Text& line);
  // True when no data byte remains. Raises 54 (an output file), 52 (not open), a disk fault.
  bool atEnd(FileNumber n) {
    if (const InputCursor* in = reading(n);
        in != nullptr && in->position < in->held && in->blocks[in->position] != ctrlZ) [[likely]] {
      return false;
    }
    return atEndCarefully(n);
  }
  // Writes the text's bytes unchanged. Raises 54 (an input file), 52 (not open), 61 (disk
  // full: the file is released with the blocks written before, without a Ctrl-Z), or another
  // disk fault, which leaves the file open with its text held.
  void writeText(FileNumber n, const Text& text);
  // writeText, then CR LF.
  void writeLine(FileNumber n, const Text& text);

  bool isOpen(FileNumber n) const;

 private:
  // The file open under n, or nothing (any n).
  TextFile* find(FileNumber n) const {
    return static_cast<std::size_t>(n) < byNumber_.size() ? byNumber_[static_cast<std::size_t>(n)] : nullptr;
  }
  // The reading of the input file open under n, or nothing (any n; an output file).
  InputCursor* reading(FileNumber n) const {
    return static_cast<std::size_t>(n) < reading_.size() ? reading_[static_cast<std::size_t>(n)] : nullptr;
  }
  static constexpr std::uint8_t ctrlZ = 26;
  // atEnd for a number without a byte at hand: the checks, then the end test itself.
  bool atEndCarefully(FileNumber n);
  // readLine for a number that is not open for input: raises its code.
  [[noreturn]] void refuseLineRead(FileNumber n) const;
  TextFile& openFile(FileNumber n) const;  // raises 52 when n is not open
  void add(std::unique_ptr<TextFile> file);
  // Puts the bytes through the block buffer, writing each full block; a full disk releases
  // the file and raises 61, another fault raises its code.
  void putCarefully(TextFile& file, std::string_view bytes);
  // 52 for a number outside 1 to 127, 55 for one already open, else noRunError.
  int numberCheck(FileNumber n) const;
  // Takes a file of the set out of it.
  std::unique_ptr<TextFile> release(TextFile* file);
  HostFiles& host_;
  // Newest last, so that the document opened and closed again and again as file 1 comes and
  // goes at the end; three at most in the program.
  std::vector<std::unique_ptr<TextFile>> open_;
  // The same files by number, for the look-up at every line read and written; 0 is never
  // open.
  std::array<TextFile*, 128> byNumber_{};
  // The input files among them, for the end test and the line read.
  std::array<InputCursor*, 128> reading_{};
  // The record of the last input file closed, made ready for the next input open: an index
  // pass opens every listed document as file 1, one after the other.
  std::unique_ptr<TextFile> spare_;
};

}  // namespace kolp
