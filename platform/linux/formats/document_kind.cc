// Which kind of document a file is, from its first bytes, and the one kind that is converted in
// the program's own process: a text in UTF-16, which takes no library but the C library's. The
// program links this and not the readers of the other kinds (document_reader.cc), which only
// the reader program links, with their libraries.
#include <string_view>

#include "platform/linux/formats/document_reader.h"
#include "platform/linux/formats/utf16_text.h"

namespace kolp {

namespace {

bool beginsWith(std::span<const std::uint8_t> start, std::string_view signature) {
  return start.size() >= signature.size() &&
         std::string_view(reinterpret_cast<const char*>(start.data()), signature.size()) == signature;
}

}  // namespace

DocumentKind documentKind(std::span<const std::uint8_t> start) {
  if (beginsWith(start, "%PDF-")) return DocumentKind::pdf;
  if (beginsWith(start, "PK\x03\x04")) return DocumentKind::zipArchive;
  if (beginsWith(start, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1")) return DocumentKind::compoundFile;
  if (beginsWith(start, "\xFF\xFE") || beginsWith(start, "\xFE\xFF")) return DocumentKind::utf16Text;
  return DocumentKind::none;
}

std::optional<ConvertedText> utf16ConvertedText(DocumentBytes& bytes) {
  std::optional<std::string> utf8 = utf16FileText(bytes);
  if (!utf8) return std::nullopt;
  return ConvertedText{std::move(*utf8), {}};
}

}  // namespace kolp
