// The readers of the old word processors' documents (WordPerfect, Works, Write, Word for DOS,
// the Macintosh word processors, StarOffice, AbiWord, Pages, OpenOffice.org 1), over the bytes
// of one file: as the program reads it, told by its first bytes; and, past those, each
// library that reads a file of bytes alone, so that a mutant whose signature broke still
// reaches the depths of the libraries.
//
// Checked for every input: a document's text holds at most twenty lines of at most 5,120
// bytes in all, each well-formed UTF-8 with no CR or line feed in it; its properties are
// well-formed UTF-8 of at most 1,024 bytes each; a file read as a text was told by its
// first bytes, and one that is not an e-mail reads as well-formed UTF-8.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/utf8_text.h"
#include "fuzz/fuzz_support.h"
#include "platform/linux/formats/document_converter.h"
#include "platform/linux/formats/revenge_document.h"

namespace kolp::fuzz {
namespace {

void checkText(const DocumentText& text) {
  std::size_t bytes = 0;
  require(text.lines().size() <= 20, "a document keeps at most twenty lines");
  for (const std::string& line : text.lines()) {
    require(wellFormed(line), "a line is well-formed UTF-8");
    require(line.find_first_of("\r\n") == std::string::npos, "a line holds no line end");
    bytes += line.size() + 1;
  }
  require(bytes <= 20 * 256, "a document keeps at most 5,120 bytes");
  const DocumentProperties& properties = text.properties();
  require(wellFormed(properties.subject) && wellFormed(properties.title), "the properties are well-formed UTF-8");
  require(properties.subject.size() <= 1024 && properties.title.size() <= 1024, "a property keeps at most 1,024 bytes");
}

}  // namespace
}  // namespace kolp::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kolp;
  using namespace kolp::fuzz;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  MemoryBytes memory(bytes);
  const std::optional<ConvertedText> converted = convertedText(memory);
  if (converted) {
    const DocumentKind kind = documentKind(std::span(data, std::min<std::size_t>(size, 4096)));
    require(kind != DocumentKind::none, "only a file told by its first bytes reads as a text");
    // An e-mail reads as its own bytes, its Subject made anew: they need not be UTF-8.
    if (kind != DocumentKind::mail) require(wellFormed(converted->bytes), "a text is well-formed UTF-8");
  }
  using Reader = bool (*)(librevenge::RVNGInputStream&, DocumentText&);
  for (Reader read : {Reader(readWordPerfect), Reader(readWorksFamily), Reader(readMacDocument), Reader(readAbiWord)}) {
    std::unique_ptr<librevenge::RVNGInputStream> file = flatStream(bytes);
    DocumentText text;
    read(*file, text);
    checkText(text);
  }
  return 0;
}
