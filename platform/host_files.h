#pragma once
// The host's files, seen as named files of the current directory that move in 128-byte blocks.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "base/file_chunk.h"

namespace kolp {

constexpr int blockSize = 128;
using Block = std::array<std::uint8_t, blockSize>;

// A file name in its fixed form: a drive (0 the current drive, 1 to 25 for A to Y), eleven
// columns (8 name, 3 extension) filled up with blanks, or one of the device names.
struct ShortFileName {
  enum class Device { none, kybd, scrn, cas1, com1, com2, lpt1, lpt2, lpt3 };
  int drive = 0;
  Device device = Device::none;
  std::array<char, 11> columns{' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
  // The host's own name of the file, when the listing line that named it gives one beside its
  // DOS name: then that entry is the file, and no other spelling leads to it.
  std::string hostEntry;
  bool operator==(const ShortFileName&) const = default;
};

// What a word processor's document says of itself, as UTF-8 (empty where it says nothing):
// the subject and the title its author gave it.
struct DocumentProperties {
  std::string subject;
  std::string title;
  bool operator==(const DocumentProperties&) const = default;
};

// A host failure in host-neutral terms; the runtime turns each kind into a run-time error code.
// `outOfHandles`: the host has no file handle (or memory) left to open another file with, a
// fault of the run and not of the file named, which any other file would meet as well.
enum class FileFailure { none, notFound, cannotCreate, writeProtected, notReady, diskFull, mediaError, outOfHandles };

class HostFile {
 public:
  virtual ~HostFile() = default;
  // Reads the next blocks of the file into `room` (a whole number of blocks long): as many
  // whole blocks as the host has at hand, at least one; the last part of the file may end
  // short; `bytesRead` is 0 past the end.
  virtual FileFailure readBlocks(std::span<std::uint8_t> room, int& bytesRead) = 0;
  // readBlocks into the chunk of `room`, a room of the caller's. A file that holds the blocks
  // read already, in a room of its own and from its start, hands that room over instead and
  // takes the caller's in exchange: the same bytes, not copied.
  virtual FileFailure readChunk(std::unique_ptr<ChunkRoom>& room, int& bytesRead) {
    return readBlocks(chunkOf(*room), bytesRead);
  }
  // Appends one whole block to the file.
  virtual FileFailure writeBlock(const Block& block) = 0;
  // For a file made by createForWriting that holds all it is to hold but for its last block:
  // makes sure there is room for one more block, then gives the file the name it was made
  // for, in one step, in place of whatever held that name; the last block is written under
  // the name afterwards. Until then the file stands apart from that name; let go without
  // this, it is removed and what held the name stays as it was. No room is diskFull, and the
  // name is not taken then. A file opened for reading has no name to take: cannotCreate.
  virtual FileFailure keepUnderName() { return FileFailure::cannotCreate; }
  // True when this open file and the other one are the same file of the host, whatever
  // names (letter case, drive letters, links) led to them. A file being written is also the
  // file that held its name when it was made, the one it is to replace.
  virtual bool sameFileAs(const HostFile& other) const = 0;
  // The host's own words for the last failure this file reported, naming the file
  // ("cannot write CATALOG: No space left on device"); empty when the host has none.
  virtual std::string failureReason() const { return {}; }
  // The properties of a document that the host reads as its text (a word processor's
  // document, a PDF); none for a file read as its own bytes.
  virtual DocumentProperties properties() const { return {}; }
  // Whether the text the blocks bring is read as UTF-8, for a file the host reads as a text of
  // its own making (an e-mail with its Subject decoded, whose own first bytes tell it);
  // nothing for a file read as its own bytes, whose first blocks tell it.
  virtual std::optional<bool> startIsUtf8Text() const { return std::nullopt; }
};

class HostFiles {
 public:
  virtual ~HostFiles() = default;
  // Opens the named file for reading from its start.
  virtual FileFailure openForReading(const ShortFileName& name, std::unique_ptr<HostFile>& file) = 0;
  // Creates a new, empty file for writing that is to replace the file of exactly that name
  // (see HostFile::keepUnderName): until it is kept, a file of that name stays as it was, and
  // reads as the file being written (sameFileAs). A file whose name differs from it only
  // where the host tells names apart (in letter case, say) is another file, and is left as it
  // is.
  virtual FileFailure createForWriting(const ShortFileName& name, std::unique_ptr<HostFile>& file) = 0;
  // True when the file that createForWriting would replace under the name `written` is the
  // file that the name `open` opens for reading (drive letters, and letter case in a read,
  // may not matter to the host).
  virtual bool sameFile(const ShortFileName& written, const ShortFileName& open) = 0;
  // The host's own words for the last failure an open or a create reported, naming the file
  // ("cannot create CATALOG: Permission denied"); empty when the host has none.
  virtual std::string failureReason() const { return {}; }
};

}  // namespace kolp
