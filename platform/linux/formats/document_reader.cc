/*
 * Looks at a file's first eight bytes, lets documentKind pick a reader by them, and gives back
 * what that reader found. The PDF, ZIP and compound-file readers fill a DocumentText, which is
 * converted only if the read succeeds; UTF-16 text bypasses it. An empty result means the file
 * reads as its own bytes.
 */
#include "platform/linux/formats/document_reader.h"

#include <array>
#include <string_view>

#include "platform/linux/formats/compound_file.h"
#include "platform/linux/formats/document_limits.h"
#include "platform/linux/formats/document_text.h"
#include "platform/linux/formats/office_document.h"
#include "platform/linux/formats/zip_archive.h"

namespace kolp {

namespace {

std::optional<ConvertedText> fromDocument(bool read, const DocumentText& text) {
  if (!read) return std::nullopt;
  return ConvertedText{documentFileText(text), text.properties()};
}

}  // namespace

std::optional<ConvertedText> convertedText(DocumentBytes& bytes) {
  DocumentConverter reader;
  return reader.textOf(bytes);
}

std::optional<ConvertedText> DocumentConverter::textOf(DocumentBytes& file) {
  std::array<std::uint8_t, 8> start{};
  std::optional<std::size_t> got = file.readAt(0, start);
  if (!got) return std::nullopt;
  BudgetedBytes bytes(file, maxDocumentFileBytes);
  DocumentText text;
  // Only the bytes got are judged: of a three-byte file, the five zeros left in start stay out.
  switch (documentKind(std::span(start).first(*got))) {
    case DocumentKind::none:
      return std::nullopt;
    case DocumentKind::utf16Text:
      return utf16ConvertedText(bytes);
    case DocumentKind::pdf:
      return fromDocument(pdf_.read(bytes, text), text);
    case DocumentKind::zipArchive: {
      std::unique_ptr<ZipArchive> archive = ZipArchive::open(bytes);
      // A null archive counts as a failed read.
      return fromDocument(archive && readOfficeDocument(*archive, text), text);
    }
    case DocumentKind::compoundFile:
      return fromDocument(readCompoundDocument(bytes, text), text);
  }
  return std::nullopt;
}

}  // namespace kolp
