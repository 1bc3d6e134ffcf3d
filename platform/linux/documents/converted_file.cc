#include "platform/linux/documents/converted_file.h"

#include <algorithm>
#include <cstring>

namespace kolp {

// All the text at hand that the room takes.
FileFailure ConvertedFile::readBlocks(std::span<std::uint8_t> room, int& bytesRead) {
  const std::size_t count = std::min(room.size(), text_.bytes.size() - next_);
  std::memcpy(room.data(), text_.bytes.data() + next_, count);
  next_ += count;
  bytesRead = static_cast<int>(count);
  return FileFailure::none;
}

}  // namespace kolp
