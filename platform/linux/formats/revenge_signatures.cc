#include "platform/linux/formats/revenge_signatures.h"

#include <algorithm>
#include <string_view>

#include "base/utf8_text.h"

namespace kolp {

namespace {

std::string_view asText(FileStart start) {
  return std::string_view(reinterpret_cast<const char*>(start.data()), start.size());
}

bool hasAt(FileStart start, std::size_t offset, std::string_view bytes) {
  return start.size() >= offset + bytes.size() && asText(start).substr(offset, bytes.size()) == bytes;
}

// The big-endian 16-bit word at a byte offset (the Macintosh's order), or -1 past the end.
int word(FileStart start, std::size_t offset) {
  if (start.size() < offset + 2) return -1;
  return start[offset] << 8 | start[offset + 1];
}

bool isMacWorksStart(FileStart start) {
  // Works 1 to 3 for the Macintosh: 0, its version code, and at byte 16 the kind 1, a text.
  const int version = word(start, 2);
  return word(start, 0) == 0 && (version == 4 || version == 8 || version == 9 || version == 11) &&
         word(start, 16) == 1;
}

// WordPerfect 4.2's function groups: a code from C0 to FE, the group's bytes, and the same
// code again, which closes it. Their lengths, the codes included (0 where a group says its
// own end by the closing code alone), from C0 on.
constexpr std::uint8_t groupLengths[63] = {
    6, 4, 3, 5, 5, 6, 4, 6, 8, 42, 3, 6, 4, 3, 4, 3,       // C0
    6, 0, 0, 4, 4, 4, 6, 0, 4, 4, 4, 4, 0, 24, 4, 0,       // D0
    4, 3, 0, 150, 6, 23, 11, 3, 3, 0, 0, 0, 4, 0, 44, 18,  // E0
    6, 106, 0, 100, 4, 0, 5, 0, 0, 0, 0, 0, 0, 0, 0,       // F0
};

// Whether the function groups of the start close where they should, as far as it reaches.
bool closesItsGroups(FileStart start) {
  std::size_t at = 0;
  while (at < start.size()) {
    const std::uint8_t code = start[at];
    if (code == 0xFF) return false;  // never outside a group
    if (code < 0xC0) {
      ++at;
      continue;
    }
    const std::size_t length = groupLengths[code - 0xC0];
    std::size_t close = at + length - 1;
    if (length == 0) {
      const auto next = std::find(start.begin() + static_cast<std::ptrdiff_t>(at) + 1, start.end(), code);
      close = static_cast<std::size_t>(next - start.begin());
    }
    if (close >= start.size()) return true;  // a group that runs past the start
    if (start[close] != code) return false;
    at = close + 1;
  }
  return true;
}

}  // namespace

bool isOle2Start(FileStart start) { return hasAt(start, 0, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"); }

bool isWordPerfectStart(FileStart start) { return hasAt(start, 0, "\xFFWPC"); }

bool isDosWordProcessorStart(FileStart start) {
  if (start.size() < 6) return false;
  if ((start[0] == 0x31 || start[0] == 0x32) && hasAt(start, 1, std::string_view("\xBE\x00\x00\x00\xAB", 5))) {
    return true;
  }
  return start[0] < 6 && start[1] == 0xFE;
}

bool isMacWordProcessorStart(FileStart start) {
  if (start.size() < 10) return false;
  const int first = word(start, 0);
  const int second = word(start, 2);
  return (hasAt(start, 4, "BOBO") && start[0] < 7) ||                           // ClarisWorks, AppleWorks
         (hasAt(start, 0, "WriteNow") && word(start, 8) == 2) ||                 // WriteNow 3, 4
         (hasAt(start, 0, std::string_view("\0\0\0\0\0\0\0\0", 8)) && (start[8] == 0x04 || start[8] == 0x44)) ||  // WriteNow 2
         first == 3 || first == 6 ||                                              // MacWrite
         (first == 4 && second == 4) ||                                           // MacWrite Pro
         (first == 0xFE32 && second == 0) || (first == 0xFE34 && second == 0) ||  // Word 1, 3
         (first == 0xFE37 && (second == 0x1C || second == 0x23)) ||               // Word 4, 5
         isMacWorksStart(start) ||                                                // Works 1 to 3
         first == 0x7704 ||                                                       // MindWrite
         ((first == 0x100 || first == 0x200) && hasAt(start, 2, "ZWRT")) ||       // GreatWorks
         hasAt(start, 0, "BWksBWwp") ||                                           // BeagleWorks
         hasAt(start, 0, "FFFF0000") ||                                           // Mariner Write
         hasAt(start, 0, "HYLS\x02\x10") || hasAt(start, 0, std::string_view("YLYS\x01\x00", 6));  // HanMac Word
}

bool isAbiWordStart(FileStart start) {
  std::string_view text = asText(start);
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  const std::size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos || text[first] != '<') return false;
  return text.find("<abiword") != std::string_view::npos || text.find("<!DOCTYPE abiword") != std::string_view::npos;
}

bool isGzipStart(FileStart start) { return hasAt(start, 0, "\x1F\x8B\x08"); }

// The look for a code of a group comes first: a text of plain ASCII, most files, has none, and
// then needs no look at its UTF-8.
bool mayBeUnmarkedWordPerfect(FileStart start) {
  if (std::none_of(start.begin(), start.end(), [](std::uint8_t b) { return b >= 0xC0 && b <= 0xFE; })) return false;
  return !isUtf8Text(asText(start)) && closesItsGroups(start);
}

}  // namespace kolp
