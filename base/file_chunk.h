#pragma once
// The chunk a file is read in: 4 KiB, the 32 blocks a host read brings at once. The first
// chunk of a document, read when it is opened, holds most documents whole, and it is what
// tells whether the file is a UTF-8 text.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace kolp {

constexpr std::size_t fileChunkBytes = 4096;
using FileChunk = std::array<std::uint8_t, fileChunkBytes>;

// The room a chunk is read into and read from: the chunk and one byte after it, where the
// text input puts the zero byte that ends the bytes it holds. A file that has read a chunk
// in a room of its own may hand the room over instead of copying the chunk out of it
// (HostFile::readChunk): a chunk a worker read ahead of the pass lies in another processor's
// cache, and a copy of it would mostly wait for it to come across.
using ChunkRoom = std::array<std::uint8_t, fileChunkBytes + 1>;

// The chunk of a room, without the byte after it.
inline std::span<std::uint8_t> chunkOf(ChunkRoom& room) { return std::span(room).first(fileChunkBytes); }

// A room whose bytes are left as they are: only the bytes read into it are ever looked at.
inline std::unique_ptr<ChunkRoom> newChunkRoom() { return std::make_unique_for_overwrite<ChunkRoom>(); }

}  // namespace kolp
