#pragma once
// Which files read as the text of the document they hold, told by their first bytes and never
// by their name, and that text. A file read so serves its text in place of its bytes: UTF-8,
// after a UTF-8 byte-order mark. Every other file, and every such file that its library
// cannot read, reads as its own bytes.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "platform/host_files.h"
#include "platform/linux/formats/document_bytes.h"
#include "platform/linux/formats/pdf_document.h"

namespace kolp {

enum class DocumentKind {
  none,        // read as its own bytes
  utf16Text,   // begins with a UTF-16 byte-order mark
  pdf,         // begins with %PDF-
  zipArchive,  // begins as a ZIP archive: an OpenDocument text or an Office Open XML document, perhaps
  compoundFile,  // begins as an OLE2 compound file: a Word 97-2003 or Word 6/95 document, perhaps
};

// The kind of file that begins with these bytes (its first 4 KiB, or all of a shorter one).
DocumentKind documentKind(std::span<const std::uint8_t> start);

// What a document's file reads as, and what the document says of itself.
struct ConvertedText {
  std::string bytes;
  DocumentProperties properties;
  bool operator==(const ConvertedText&) const = default;
};

// Reads the text of one file after another, in this process, within the limits of
// document_limits.h.
class DocumentConverter {
 public:
  // The text the file of these bytes reads as; nothing when it reads as its own bytes.
  std::optional<ConvertedText> textOf(DocumentBytes& bytes);

 private:
  PdfReader pdf_;
};

// The same for one file alone.
std::optional<ConvertedText> convertedText(DocumentBytes& bytes);

// What a file that begins with a UTF-16 byte-order mark reads as (see utf16_text.h); nothing
// when it reads as its own bytes. Unlike the other kinds it needs no library.
std::optional<ConvertedText> utf16ConvertedText(DocumentBytes& bytes);

}  // namespace kolp
