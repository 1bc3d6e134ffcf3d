#pragma once
// The first bytes of the word processors' documents that the librevenge libraries read, as
// the headers of the formats give them: these, and never a library's own guess (which takes
// any file that ends in a Ctrl-Z for an XyWrite text, or a plain text for WordPerfect 4.2),
// decide that a file is handed to a library. Each looks at the file's first chunk: its first
// 4 KiB, or all of a shorter file.

#include <cstdint>
#include <span>

namespace kolp {

using FileStart = std::span<const std::uint8_t>;

// An OLE2 compound file (D0 CF 11 E0 A1 B1 1A E1): Works 3 to 9 and StarOffice keep their
// documents in its streams, among others.
bool isOle2Start(FileStart start);
// WordPerfect 5 and later, for DOS, Windows and the Macintosh: FF 'W' 'P' 'C'.
bool isWordPerfectStart(FileStart start);
// Write 3 (31 or 32 BE 00 00 00 AB, which Word for DOS shares) and Works for DOS (its version,
// below 6, then FE).
bool isDosWordProcessorStart(FileStart start);
// The headers of the Macintosh word processors: MacWrite, MacWrite Pro, Word 1 to 5, Works 1
// to 3, ClarisWorks and AppleWorks, WriteNow 2 to 4, MindWrite, GreatWorks, BeagleWorks,
// Mariner Write and HanMac Word. Those that libmwaw tells only by a header a PC text may
// begin with (MacWrite Pro 0's "..") are left out.
bool isMacWordProcessorStart(FileStart start);
// AbiWord's XML: a start of XML (after blanks or a byte-order mark) with an abiword element or
// document type among its first 4 KiB.
bool isAbiWordStart(FileStart start);
// A gzip stream (1F 8B 08): AbiWord's compressed documents are its XML in one.
bool isGzipStart(FileStart start);
// WordPerfect 4.2 begins with no signature: a file that may be one is not a UTF-8 text,
// holds one of its function codes, a byte from C0 to FE, among its first 4 KiB, and its
// function groups close there as WordPerfect 4.2 closes them (which neither a PC text, with
// WordStar's high-bit letters, nor a program does); only libwpd's check of the whole file
// then makes it one. PC text files without such a byte (libwpd takes them for WordPerfect
// too) never are. (WordPerfect 1 for the Macintosh, which has no signature either and other
// groups, is not told.)
bool mayBeUnmarkedWordPerfect(FileStart start);

}  // namespace kolp
