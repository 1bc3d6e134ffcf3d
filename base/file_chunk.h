#pragma once
// The chunk a file is read in: 4 KiB, the 32 blocks a host read brings at once. The first
// chunk of a document, read when it is opened, holds most documents whole, and it is what
// tells whether the file is a UTF-8 text.

#include <array>
#include <cstddef>
#include <cstdint>

namespace kolp {

constexpr std::size_t fileChunkBytes = 4096;
using FileChunk = std::array<std::uint8_t, fileChunkBytes>;

}  // namespace kolp
