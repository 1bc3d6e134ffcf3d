// The reader of Word documents, two ways. An input that begins as a compound file is a whole
// .doc, read as the reader process reads it (libgsf opens it, our reader reads its
// WordDocument stream); any other input is the streams themselves, cut by the part separator:
// WordDocument, then the table stream (both 0Table and 1Table), so that mutations reach the
// header, the piece table and the property pages without the container's checks in front.
//
// Checked for every input: what it reads as is a document's text (fuzz_support.h); a compound
// file that holds a WordDocument stream is always read as a document (one that holds none may
// be, by the readers of other formats); the streams' lines are at most twenty, each well-formed
// UTF-8 without a line end.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "platform/linux/formats/compound_file.h"
#include "platform/linux/formats/document_reader.h"
#include "platform/linux/formats/word_document.h"

namespace kolp::fuzz {
namespace {

void readWholeFile(const std::string& bytes) {
  MemoryBytes memory(bytes);
  const std::optional<ConvertedText> text = convertedText(memory);
  bool holdsWordDocument = false;
  if (std::unique_ptr<CompoundFile> file = CompoundFile::open(memory)) {
    holdsWordDocument = file->stream("WordDocument") != nullptr;
  }
  require(text.has_value() || !holdsWordDocument, "a compound file that holds a Word document reads as a document");
  if (text) checkConvertedText(*text, true);
}

void readStreams(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::string> parts = splitParts(data, size);
  MemoryBytes main(parts[0]);
  MemoryBytes table(parts.size() > 1 ? parts[1] : std::string_view());
  DocumentText text;
  readWordText({main, &table, &table}, text);
  require(text.lines().size() <= 20, "at most twenty lines are kept");
  checkConvertedText({documentFileText(text), text.properties()}, true);
}

}  // namespace
}  // namespace kolp::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kolp;
  using namespace kolp::fuzz;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  if (documentKind(std::span(data, size).first(std::min<std::size_t>(size, 8))) == DocumentKind::ole2) {
    readWholeFile(bytes);
  } else {
    readStreams(data, size);
  }
  return 0;
}
