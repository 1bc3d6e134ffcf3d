// The readers of word processors' documents, PDFs, UTF-16 texts and e-mails, in this process,
// over the bytes of one file; then the file read by the program's own text file through the
// in-memory files, which read it as its text.
//
// Checked for every input: an e-mail reads as its first 64 KiB with as many line feeds and CRs
// as they hold, no properties, and the UTF-8 decision of its own first 4 KiB; any other file
// that reads as a text serves a UTF-8 byte-order mark and then well-formed UTF-8 (so the
// program reads it as UTF-8); a document's text (any but a UTF-16 text) holds at most twenty
// lines, each ended by a line feed or 255 bytes long, and no CR; its properties are
// well-formed UTF-8 of at most 1,024 bytes each, and a UTF-16 text has none; a text file read
// from those bytes reads to its end with every line at most 255 characters, within one line
// per byte served.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/utf8_text.h"
#include "fuzz/fuzz_support.h"
#include "platform/linux/formats/document_reader.h"

namespace kolp::fuzz {
namespace {

void checkMail(const ConvertedText& text, std::string_view file) {
  const std::string_view start = file.substr(0, 64u << 10);
  auto count = [](std::string_view bytes, char c) { return std::count(bytes.begin(), bytes.end(), c); };
  require(count(text.bytes, '\n') == count(start, '\n') && count(text.bytes, '\r') == count(start, '\r'),
          "an e-mail keeps its lines");
  require(text.properties == DocumentProperties{}, "an e-mail has no properties");
  require(text.utf8Start == isUtf8Text(file.substr(0, 4096)), "an e-mail is read as its start tells");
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
  const DocumentKind kind = documentKind(std::span(data, size).first(std::min<std::size_t>(size, 4096)));
  if (text) {
    require(kind != DocumentKind::none, "only a file told by its first bytes reads as a text");
    if (kind == DocumentKind::mail) {
      checkMail(*text, bytes);
    } else {
      checkConvertedText(*text, kind != DocumentKind::utf16Text);
    }
  }
  readAsTheProgramDoes(bytes, text ? text->bytes.size() : size);
  return 0;
}
