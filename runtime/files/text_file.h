#pragma once
// Sequential text files, written on a PC or on Linux: lines end in CR LF, a CR or a line feed,
// a Ctrl-Z ends the text, data move in 128-byte blocks. Files are open under a FileNumber from
// 1 to 127; every failure raises a RunError.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host_files.h"
#include "base/text_ops.h"
#include "runtime/end/keep_alive.h"
#include "runtime/files/text_input.h"

namespace kolp {

using FileNumber = int;

// What tryOpenInput gives for an open that succeeded; run-time error codes start at 1.
constexpr int noRunError = 0;

enum class FileMode { input, output };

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
  // device name: no device is opened through files), 67 (the host has no handle left to
  // open a file with), or a disk fault from the first block.
  void openInput(FileNumber n, const Text& name);
  // openInput, with the code it would raise given back instead, noRunError when the file is
  // open. For the probe-open of a document, where a name that opens no file is a matter of
  // course and the code goes to the error trap. A host entry, when the listing gives one,
  // is the file the name stands for (see ShortFileName::hostEntry). Still raises 67 when
  // the host has no handle left to open a file with: no fault of the file's.
  int tryOpenInput(FileNumber n, const Text& name, std::string_view hostEntry = {});
  // Creates a new, empty file for output, which is to replace the file of that name: until
  // it is closed complete, a file of that name stays as it was. Raises 52, 55 (number open;
  // the same file open under another number, in any spelling), 67 (cannot be created, or a
  // device name, or the host out of handles), 70 (write-protected), or another disk fault.
  void openOutput(FileNumber n, const Text& name);
  // Output file n holds all it is to hold but for its last block: it takes its name now, in
  // place of the file that had it, and an end of the run closes it as any close does
  // (abandonIncomplete passes it over). When the name cannot be taken yet (no room left for
  // the last block, say), nothing is raised: the close takes it, and reports what it meets,
  // at its own step. Raises 52 (not open), 54 (an input file).
  void markComplete(FileNumber n);
  // For a run that ends: removes every output file not marked complete, unclosed, so that
  // the file of its name stays as it was.
  void abandonIncomplete();
  // Closes a file: an output file gets its Ctrl-Z and its last block, whole, and then takes
  // its name in place of the file that had it, unless it took it already (markComplete).
  // Nothing happens for a number that is not open. The number is free afterwards even when
  // that fails: a full disk (61), another disk fault, or 67 (the name cannot be given) is
  // raised after the file is released (and removed, unless it had taken its name).
  void closeFile(FileNumber n);
  // Closes every open file, the most recently opened first.
  void closeAll();
  // The next line, without its line end, at most 255 characters. Raises 62 (no data left,
  // or an output file), 52 (not open), or a disk fault.
  Text readLine(FileNumber n);
  // readLine into a text of the caller's, which keeps its room from line to line; it is left
  // as it was when something is raised.
  void readLine(FileNumber n, Text& into);
  // How the input file open under n is read. Raises 54 (an output file), 52 (not open).
  TextEncoding encoding(FileNumber n);
  // What the document open for input under n says of itself (a word processor's document or
  // a PDF that the host reads as its text); empty for a text file. Raises 54 (an output
  // file), 52 (not open).
  DocumentProperties properties(FileNumber n);
  // True when no data byte remains. Raises 54 (an output file), 52 (not open), a disk fault.
  bool atEnd(FileNumber n);
  // Writes the text's bytes unchanged. Raises 54 (an input file), 52 (not open), 61 (disk
  // full: the file is released with the blocks written before, without a Ctrl-Z), or another
  // disk fault, which leaves the file open with its text held.
  void writeText(FileNumber n, const Text& text);
  // writeText, then CR LF.
  void writeLine(FileNumber n, const Text& text);

  bool isOpen(FileNumber n) const;
  // True once an output file has been removed without taking its name: the file of that
  // name, if there was one, was left as it was.
  bool leftAFileAsItWas() const { return leftAsItWas_; }

  // Long work to keep alive while a read goes on: called before each block that an end test
  // or a line read reads after the first blocks of a file, so it may end the run there.
  void keepAliveWith(KeepAlive& work) { keepAlive_ = &work; }

 private:
  // The file open under n, or nothing (any n).
  TextFile* find(FileNumber n) const;
  TextFile& openFile(FileNumber n) const;  // raises 52 when n is not open
  // Puts the bytes through the block buffer, writing each full block; a full disk releases
  // the file, which removes it, and raises 61; another fault raises its code.
  void put(TextFile& file, std::string_view bytes);
  // Completes an output file: the Ctrl-Z, the last block, the name. Gives the first failure.
  static FileFailure complete(TextFile& file);
  // 52 for a number outside 1 to 127, 55 for one already open, else noRunError.
  int numberCheck(FileNumber n) const;
  // The code of a failed input open, given back; raised for a host out of handles.
  int codeOrRaise(FileFailure failure);
  // Takes a file of the set out of it.
  std::unique_ptr<TextFile> release(TextFile* file);
  HostFiles& host_;
  // The most recently opened last; three at most in the program.
  std::vector<std::unique_ptr<TextFile>> open_;
  // The host's words for the failure of the last input open, kept for openInput's error.
  std::string openFailureReason_;
  KeepAlive* keepAlive_ = nullptr;
  // The room of the last input file closed, which the next one opened reads into: an index
  // pass makes no room for each document it opens. A host's file may take it in exchange for
  // its own (HostFile::readChunk), and free it where the file is freed.
  std::unique_ptr<ChunkRoom> spareRoom_;
  bool leftAsItWas_ = false;
};

}  // namespace kolp
