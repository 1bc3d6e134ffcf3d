#pragma once
// What reading one document may cost at most. A document comes from anywhere: one that is
// broken, or made to hurt, gives what could be read within these bounds and never holds up
// or ends the index pass.

#include <chrono>
#include <cstddef>
#include <cstdint>

#include "base/text_ops.h"

namespace kolp {

// Bytes read of a document's file: an archive is read no further, and a PDF, and a document
// of the older formats that the librevenge libraries read, are read whole or not at all
// (those libraries read the whole file, held in memory, before they give any text).
constexpr std::uint64_t maxDocumentFileBytes = 32u << 20;
// Bytes taken out of one member of an archive, uncompressed; and of a gzip'd AbiWord
// document, whose XML libabw reads whole. A Pages package's members are served to libetonyek
// whole, each at most this much: one that inflates further is not served. (librevenge's own
// ZIP reading, and libetonyek's gzip and Snappy streams inside a member, inflate whatever
// they are given: the 16 MiB of a member bounds their input, not what it inflates to.)
constexpr std::size_t maxMemberBytes = 16u << 20;
// How deep the elements of an XML member may nest.
constexpr int maxXmlDepth = 256;
// How deep the groups of an RTF document may nest: what lies deeper is left out.
constexpr int maxRtfDepth = 256;
// Fonts of an RTF document's font table whose code page is kept: the text in any other font
// is in the document's own code page.
constexpr int maxRtfFonts = 1024;
// Pages of a PDF read for their text.
constexpr int maxPdfPages = 5;
// Time a document may take to read, in the reader process, before it is given up.
constexpr std::chrono::milliseconds maxDocumentReadTime{1000};
// A Word document (.doc): the pieces of its piece table read, the pages of its character and of
// its paragraph properties read (512 bytes each), the characters of its main text looked
// through for the lines kept (hidden text and fields' codes are passed over, not kept), and the
// bytes read of its piece table or of a bin table of its pages.
constexpr int maxWordPieces = 16384;
constexpr int maxWordPropertyPages = 1024;
constexpr std::uint32_t maxWordCharacters = 1u << 20;
constexpr std::size_t maxWordTableBytes = 1u << 20;
// What a reader process may take in all (platform/linux/documents/reader_confinement.h), over
// every document it reads. The memory it maps, its program and libraries included (89 MB of it
// once it is ready; the tests' documents take it to 90 MB, their bombs that maxMemberBytes
// stops to 113 MB): a library that needs more for a document (librevenge inflates a ZIP member
// whole, libetonyek a gzip stream) runs out of memory, and the document reads as its bytes.
constexpr std::uint64_t maxReaderMemoryBytes = 512u << 20;
// Processor time: a reader process ends itself after an answer once it has used
// readerCpuTimeSpent, and the kernel ends one that reaches maxReaderCpuTime. No document takes
// more than maxDocumentReadTime, so only a process that was not stopped at that time limit
// (this program stopped or gone) reaches it.
constexpr std::chrono::seconds maxReaderCpuTime{10};
constexpr std::chrono::seconds readerCpuTimeSpent{8};
// Descriptors a reader process may hold: its standard three, its socket, the document handed
// over, and a few its libraries may open for a while.
constexpr int maxReaderDescriptors = 16;
// Bytes of a UTF-16 text converted: its start, which holds far more than the lines searched.
constexpr std::size_t utf16TextBytes = 64u << 10;
// Bytes of an e-mail read with its Subject decoded: its start, for the same reason.
constexpr std::size_t mailTextBytes = 64u << 10;

// The text kept of a document: what the description search can read of it, its first twenty
// lines, each at most 255 bytes (maxLineLength) and its line end.
constexpr int documentLinesKept = 20;
// Bytes of one line a parser holds while it makes the line: one more than a line keeps, so
// that the cut of a longer line is made once, where the line is kept (DocumentText).
constexpr std::size_t lineBytesHeld = maxLineLength + 1;
// Bytes kept of a property: far more than a description shows.
constexpr std::size_t propertyBytesKept = 1024;

}  // namespace kolp
