#pragma once
// What reading one document may cost at most. A document comes from anywhere: one that is
// broken, or made to hurt, gives what could be read within these bounds and never holds up
// or ends the index pass.

#include <chrono>
#include <cstddef>
#include <cstdint>

namespace kolp {

// Bytes read of a document's file: an archive is read no further, and a PDF is read whole or
// not at all.
constexpr std::uint64_t maxDocumentFileBytes = 32u << 20;
// Bytes taken out of one member of an archive, uncompressed.
constexpr std::size_t maxMemberBytes = 16u << 20;
// How deep the elements of an XML member may nest.
constexpr int maxXmlDepth = 256;
// Pages of a PDF read for their text.
constexpr int maxPdfPages = 5;
// Time a PDF or an archive may take to read, in the reader process, before it is given up.
constexpr std::chrono::milliseconds maxDocumentReadTime{1000};
// Bytes of a UTF-16 text converted: its start, which holds far more than the lines searched.
constexpr std::size_t utf16TextBytes = 64u << 10;

// The text kept of a document: what the description search can read of it, its first twenty
// lines, each at most 255 bytes (maxLineLength) and its line end.
constexpr int documentLinesKept = 20;
// Bytes kept of a property: far more than a description shows.
constexpr std::size_t propertyBytesKept = 1024;

}  // namespace kolp
