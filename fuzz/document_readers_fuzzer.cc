// The readers of word processors' documents, PDFs and UTF-16 texts, in this process, over the
// bytes of one file; then the file read by the program's own text file through the in-memory
// files, which read it as its text.
//
// Checked for every input: a file that reads as a text serves a UTF-8 byte-order mark and then
// well-formed UTF-8 (so the program reads it as UTF-8); a document's text (an archive or a PDF)
// holds at most twenty lines, each ended by a line feed or 255 bytes long, and no CR; its
// properties are well-formed UTF-8 of at most 1,024 bytes each, and a UTF-16 text has none; a
// text file read from those bytes reads to its end with every line at most 255 characters,
// within one line per byte served.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/utf8_text.h"
#include "fuzz/fuzz_support.h"
#include "platform/linux/formats/document_reader.h"

namespace kolp::fuzz {
namespace {

bool wellFormed(std::string_view utf8) {
  while (!utf8.empty()) {
    const Utf8Character c = firstUtf8Character(utf8);
    if (c.kind != Utf8Character::Kind::valid) return false;
    utf8.remove_prefix(c.length);
  }
  return true;
}

void checkText(const ConvertedText& text, DocumentKind kind) {
  const std::string_view mark = "\xef\xbb\xbf";
  require(std::string_view(text.bytes).starts_with(mark), "a text begins with a UTF-8 byte-order mark");
  require(wellFormed(text.bytes), "a text is well-formed UTF-8");
  require(wellFormed(text.properties.subject) && wellFormed(text.properties.title),
          "the properties are well-formed UTF-8");
  require(text.properties.subject.size() <= 1024 && text.properties.title.size() <= 1024,
          "a property keeps at most 1,024 bytes");
  if (kind == DocumentKind::utf16Text) {
    require(text.properties == DocumentProperties{}, "a UTF-16 text has no properties");
    return;
  }
  std::string_view lines = std::string_view(text.bytes).substr(mark.size());
  require(lines.find('\r') == std::string_view::npos, "a document's lines hold no CR");
  std::size_t count = 0;
  while (!lines.empty()) {
    // A line ends at its line feed, or where it fills 255 bytes, as a line read ends it.
    const std::size_t end = lines.find('\n');
    require(end < 255 || lines.size() >= 255, "each line ends with a line feed or fills 255 bytes");
    lines.remove_prefix(end < 255 ? end + 1 : 255);
    ++count;
  }
  require(count <= 20, "a document keeps at most twenty lines");
}

// The file read line by line as the program reads a document.
void readAsTheProgramDoes(const std::string& bytes, std::size_t served) {
  FuzzRuntime f;
  f.disk.serveBlocksAtOnce(32);
  f.disk.put("DOC.PDF", bytes);
  f.files.openInput(1, "DOC.PDF");
  std::size_t lines = 0;
  while (!f.files.atEnd(1)) {
    require(f.files.readLine(1).length() <= 255, "a line holds at most 255 characters");
    require(++lines <= served + 128, "the read ends within one line per byte served");
  }
  f.files.closeFile(1);
}

}  // namespace
}  // namespace kolp::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kolp;
  using namespace kolp::fuzz;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  MemoryBytes memory(bytes);
  const std::optional<ConvertedText> text = convertedText(memory);
  const DocumentKind kind = documentKind(std::span(data, size).first(std::min(size, kindBytes)));
  if (text) {
    require(kind != DocumentKind::none, "only a file told by its first bytes reads as a text");
    checkText(*text, kind);
  }
  readAsTheProgramDoes(bytes, text ? text->bytes.size() : size);
  return 0;
}
