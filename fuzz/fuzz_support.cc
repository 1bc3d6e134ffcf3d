/*
 * Implements the checks and input handling that the fuzz targets share. A broken check ends the
 * process through require, so the checking code goes on as if each earlier condition held. The
 * expected page header is put together here as literal text, apart from the catalog writer, so
 * that the two can be compared.
 */
#include "fuzz/fuzz_support.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/utf8_text.h"
#include "driver/fixed_texts.h"

namespace kolp::fuzz {

void require(bool holds, const char* invariant) {
  if (holds) return;
  std::fprintf(stderr, "invariant broken: %s\n", invariant);
  std::abort();
}

// Takes one character off the front at a time and stops at the first that is not valid. Empty
// input counts as well-formed.
bool wellFormed(std::string_view utf8) {
  while (!utf8.empty()) {
    const Utf8Character c = firstUtf8Character(utf8);
    if (c.kind != Utf8Character::Kind::valid) return false;
    utf8.remove_prefix(c.length);
  }
  return true;
}

void checkConvertedText(const ConvertedText& text, bool lines) {
  const std::string_view mark = "\xef\xbb\xbf";
  require(std::string_view(text.bytes).starts_with(mark), "a text begins with a UTF-8 byte-order mark");
  require(wellFormed(text.bytes), "a text is well-formed UTF-8");
  require(wellFormed(text.properties.subject) && wellFormed(text.properties.title),
          "the properties are well-formed UTF-8");
  require(text.properties.subject.size() <= 1024 && text.properties.title.size() <= 1024,
          "a property keeps at most 1,024 bytes");
  if (!lines) {
    require(text.properties == DocumentProperties{}, "a UTF-16 text has no properties");
    return;
  }
  std::string_view kept = std::string_view(text.bytes).substr(mark.size());
  require(kept.find('\r') == std::string_view::npos, "a document's lines hold no CR");
  std::size_t count = 0;
  while (!kept.empty()) {
    // A line ends at its line feed, or where it fills 255 bytes, as a line read ends it.
    const std::size_t end = kept.find('\n');
    // Without a line feed, end is npos, so at least 255 bytes must be left. A line of 300 bytes
    // counts as two, 255 and then 45 with its line feed; one of exactly 255 also counts as two,
    // its line feed being left over.
    require(end < 255 || kept.size() >= 255, "each line ends with a line feed or fills 255 bytes");
    kept.remove_prefix(end < 255 ? end + 1 : 255);
    ++count;
  }
  require(count <= 20, "a document keeps at most twenty lines");
}

FuzzRuntime::FuzzRuntime() {
  console.prepare();
  buildFixedTexts(state, rt);
}

// Compared byte for byte with the catalog, so a change to the heading there has to be made here as
// well.
std::string pageHeader(int page) {
  return " \r\n \r\n   FILE IDENTIFICATION LIST / IN FILE ORDER, As of 04-22-1988      Page " +
         numberText(page).bytes() + "\r\n \r\n";
}

// The result has at least one part, even for empty input, so callers may read the first unchecked.
// Separators are matched from the left: "a@@@@@b" gives "a" and "@b".
std::vector<std::string> splitParts(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> parts;
  const char* rest = reinterpret_cast<const char*>(data);
  std::size_t left = size;
  for (;;) {
    // memmem rather than a string search: libFuzzer watches its arguments and learns the
    // separator from them.
    const void* found = memmem(rest, left, partSeparator.data(), partSeparator.size());
    if (found == nullptr) {
      parts.emplace_back(rest, left);
      return parts;
    }
    std::size_t length = static_cast<std::size_t>(static_cast<const char*>(found) - rest);
    parts.emplace_back(rest, length);
    rest += length + partSeparator.size();
    left -= length + partSeparator.size();
  }
}

}  // namespace kolp::fuzz
