// The readers of word processors' documents, PDFs and UTF-16 texts, in this process, over the
// bytes of one file; then the file read by the program's own text file through the in-memory
// files, which read it as its text.
//
// Checked for every input: a file that reads as a text serves a UTF-8 byte-order mark and then
// well-formed UTF-8 (so the program reads it as UTF-8); a document's text (an archive, a PDF or
// a Word document) holds at most twenty lines of at most 5,120 bytes in all, each ended by a line
// feed, and no CR; its properties are well-formed UTF-8 of at most 1,024 bytes each, and a UTF-16
// text has none; a text file read from those bytes reads to its end with every line at most 255
// characters, within one line per byte served.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "platform/linux/formats/document_reader.h"

namespace kolp::fuzz {
namespace {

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
  const DocumentKind kind = documentKind(std::span(data, size).first(std::min<std::size_t>(size, 8)));
  if (text) {
    require(kind != DocumentKind::none, "only a file told by its first bytes reads as a text");
    checkConvertedText(*text, kind != DocumentKind::utf16Text);
  }
  readAsTheProgramDoes(bytes, text ? text->bytes.size() : size);
  return 0;
}
