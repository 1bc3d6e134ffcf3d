/*
 * Tells a document's kind from its first chunk, has the matching reader fill a DocumentText, and
 * turns that into the converted text and properties. UTF-16 text and mail skip the DocumentText
 * and produce their bytes directly. An empty result means that the file is left to read as its own
 * bytes.
 */
#include "platform/linux/formats/document_converter.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "base/file_chunk.h"
#include "base/utf8_text.h"
#include "platform/linux/formats/document_limits.h"
#include "platform/linux/formats/document_text.h"
#include "platform/linux/formats/mail_text.h"
#include "platform/linux/formats/office_document.h"
#include "platform/linux/formats/ole2_document.h"
#include "platform/linux/formats/revenge_document.h"
#include "platform/linux/formats/web_page.h"
#include "platform/linux/formats/zip_archive.h"

namespace kolp {

namespace {

// `text` is a reference, so a read made in the first argument has filled it before this body runs,
// whichever argument is evaluated first. After a failed read, whatever was gathered is dropped.
std::optional<ConvertedText> fromDocument(bool read, const DocumentText& text) {
  if (!read) return std::nullopt;
  return ConvertedText{documentFileText(text), text.properties()};
}

// A document of one file of bytes, read whole by its library.
bool readFlatDocument(DocumentKind kind, DocumentBytes& bytes, DocumentText& text) {
  std::optional<std::string> content = wholeFile(bytes);
  if (!content) return false;
  std::unique_ptr<librevenge::RVNGInputStream> file = flatStream(std::move(*content));
  switch (kind) {
    case DocumentKind::wordPerfect:
    case DocumentKind::unmarkedWordPerfect:
      return readWordPerfect(*file, text);
    case DocumentKind::dosWordProcessor:
      return readWorksFamily(*file, text);
    case DocumentKind::macWordProcessor:
      return readMacDocument(*file, text);
    case DocumentKind::abiWord:
      return readAbiWord(*file, text);
    default:
      return false;
  }
}

}  // namespace

void DocumentConverter::loadAhead() {
  // The kept conversions also mark that loading was done, so a second call does nothing.
  if (conversions_) return;
  const std::vector<std::string> names = codePagesLoadedAhead();
  conversions_ = std::make_unique<KeptConversions>(names);
  setUpMailDecoding();
  pdf_.setUpTables();
}

std::optional<ConvertedText> convertedText(DocumentBytes& bytes) {
  DocumentConverter reader;
  return reader.textOf(bytes);
}

std::optional<ConvertedText> DocumentConverter::textOf(DocumentBytes& file) {
  FileChunk chunk;
  // This first read goes to the file itself and does not count against the budget set up below.
  std::optional<std::size_t> got = file.readAt(0, chunk);
  if (!got) return std::nullopt;
  const std::span<const std::uint8_t> start = std::span(chunk).first(*got);
  // One budget covers all the reading that follows, so the two archive readers tried in turn draw
  // on the same allowance.
  BudgetedBytes bytes(file, maxDocumentFileBytes);
  DocumentText text;
  const DocumentKind kind = documentKind(start);
  switch (kind) {
    case DocumentKind::none:
      return std::nullopt;
    case DocumentKind::utf16Text:
      return utf16ConvertedText(bytes);
    case DocumentKind::pdf:
      return fromDocument(pdf_.read(bytes, text), text);
    case DocumentKind::zipArchive: {
      // An archive that does not open counts as unread. Pages is tried only when the office reader
      // answers false.
      std::unique_ptr<ZipArchive> archive = ZipArchive::open(bytes);
      return fromDocument(archive && (readOfficeDocument(*archive, text) || readPages(*archive, text, languages_)), text);
    }
    case DocumentKind::mail: {
      std::optional<std::string> mail = mailFileText(bytes);
      if (!mail) return std::nullopt;
      // Judged from the file's original first bytes, not from the mail text with its decoded
      // Subject.
      const bool utf8 = isUtf8Text(std::string_view(reinterpret_cast<const char*>(start.data()), start.size()));
      return ConvertedText{std::move(*mail), {}, utf8};
    }
    case DocumentKind::rtf:
      // An RTF file always counts as read: whatever the parser gathered, even nothing, is served
      // in place of its bytes.
      rtf_.read(bytes, text);
      return fromDocument(true, text);
    case DocumentKind::ole2:
      return fromDocument(readOle2Document(bytes, text), text);
    case DocumentKind::gzip:
      return fromDocument(readCompressedAbiWord(bytes, text), text);
    case DocumentKind::wordPerfect:
    case DocumentKind::unmarkedWordPerfect:
    case DocumentKind::dosWordProcessor:
    case DocumentKind::macWordProcessor:
    case DocumentKind::abiWord:
      // The kind goes along because these formats share the whole-file loading and part only in
      // the switch there.
      return fromDocument(readFlatDocument(kind, bytes, text), text);
    case DocumentKind::webPage:
      return fromDocument(readWebPage(bytes, text), text);
  }
  // The switch names every kind and each case returns, so only a value outside the enumeration
  // gets here.
  return std::nullopt;
}

}  // namespace kolp
