// Which kind of document a file is, from its first bytes, and the one kind that is converted in
// the program's own process: a text in UTF-16, which takes no library but the C library's. The
// program links this and not the readers of the other kinds (document_reader.cc), which only
// the reader program links, with their libraries.
#include <algorithm>
#include <string_view>

#include "platform/linux/formats/document_reader.h"
#include "platform/linux/formats/mail_header.h"
#include "platform/linux/formats/revenge_signatures.h"
#include "platform/linux/formats/utf16_text.h"
#include "platform/linux/formats/web_page.h"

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
  if (beginsWith(start, "{\\rtf")) return DocumentKind::rtf;
  if (beginsWith(start, "\xFF\xFE") || beginsWith(start, "\xFE\xFF")) return DocumentKind::utf16Text;
  if (isOle2Start(start)) return DocumentKind::ole2;
  if (isWordPerfectStart(start)) return DocumentKind::wordPerfect;
  if (isDosWordProcessorStart(start)) return DocumentKind::dosWordProcessor;
  if (isMacWordProcessorStart(start)) return DocumentKind::macWordProcessor;
  if (isGzipStart(start)) return DocumentKind::gzip;
  if (isAbiWordStart(start)) return DocumentKind::abiWord;
  if (isWebPageStart(start.first(std::min(start.size(), kindBytes)))) return DocumentKind::webPage;
  const std::string_view text(reinterpret_cast<const char*>(start.data()), start.size());
  if (!subjectFieldsToDecode(text).empty()) return DocumentKind::mail;
  // Last: the test of a file without a signature, which any other kind would have.
  if (mayBeUnmarkedWordPerfect(start)) return DocumentKind::unmarkedWordPerfect;
  return DocumentKind::none;
}

std::optional<ConvertedText> utf16ConvertedText(DocumentBytes& bytes) {
  std::optional<std::string> utf8 = utf16FileText(bytes);
  if (!utf8) return std::nullopt;
  return ConvertedText{std::move(*utf8), {}};
}

}  // namespace kolp
