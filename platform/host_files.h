#pragma once
// The host's files, seen as named files of the current directory that move in 128-byte blocks.

#include <algorithm>
#include <array>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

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
  bool operator==(const ShortFileName&) const = default;
};

// A host failure in host-neutral terms; the runtime turns each kind into a run-time error code.
enum class FileFailure { none, notFound, cannotCreate, writeProtected, notReady, diskFull, mediaError };

class HostFile {
 public:
  virtual ~HostFile() = default;
  // Reads the next block of the file into `block`; `bytesRead` is 128, fewer for the last
  // part of the file, and 0 past its end.
  virtual FileFailure readBlock(Block& block, int& bytesRead) = 0;
  // Reads the next blocks of the file into `room` (a whole number of blocks long): as many
  // whole blocks as the host has at hand, at least one; the last part of the file may end
  // short; 0 bytes past the end. A failure is reported where readBlock would report it.
  // Unless the host has more at hand, this is one readBlock.
  virtual FileFailure readBlocks(std::span<std::uint8_t> room, int& bytesRead) {
    assert(room.size() >= blockSize && room.size() % blockSize == 0);
    Block block;
    FileFailure failure = readBlock(block, bytesRead);
    if (failure == FileFailure::none && bytesRead > 0) {
      std::copy_n(block.begin(), bytesRead, room.begin());
    }
    return failure;
  }
  // readBlocks without the copy where the host can: `blocks` shows the blocks read in memory
  // of the host's own, which stays as it is until the next read of this file or its close,
  // a partial last block completed with zero bytes; nothing past the end. A host without such
  // memory reads them into `room` (a whole number of blocks long) and shows them there.
  virtual FileFailure lendBlocks(std::span<std::uint8_t> room, std::span<const std::uint8_t>& blocks) {
    int bytesRead = 0;
    FileFailure failure = readBlocks(room, bytesRead);
    if (failure != FileFailure::none) return failure;
    std::size_t count = bytesRead > 0 ? static_cast<std::size_t>(bytesRead) : 0;
    std::size_t whole = (count + blockSize - 1) / blockSize * blockSize;
    std::fill(room.begin() + static_cast<std::ptrdiff_t>(count),
              room.begin() + static_cast<std::ptrdiff_t>(whole), std::uint8_t{0});
    blocks = room.first(whole);
    return FileFailure::none;
  }
  // Appends one whole block to the file.
  virtual FileFailure writeBlock(const Block& block) = 0;
  // True when this open file and the other one are the same file of the host, whatever
  // names (letter case, drive letters, links) led to them.
  virtual bool sameFileAs(const HostFile& other) const = 0;
  // The host's own words for the last failure this file reported, naming the file
  // ("cannot write CATALOG: No space left on device"); empty when the host has none.
  virtual std::string failureReason() const { return {}; }
};

class HostFiles {
 public:
  virtual ~HostFiles() = default;
  // Opens the named file for reading from its start.
  virtual FileFailure openForReading(const ShortFileName& name, std::unique_ptr<HostFile>& file) = 0;
  // Removes a file of that name if there is one and creates it anew, empty, for writing.
  virtual FileFailure createForWriting(const ShortFileName& name, std::unique_ptr<HostFile>& file) = 0;
  // True when the two names lead to the same host file (letter case and drive letters may
  // not matter to the host).
  virtual bool sameFile(const ShortFileName& a, const ShortFileName& b) = 0;
  // The host's own words for the last failure an open or a create reported, naming the file
  // ("cannot create CATALOG: Permission denied"); empty when the host has none.
  virtual std::string failureReason() const { return {}; }
};

}  // namespace kolp
