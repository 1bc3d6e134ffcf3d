#pragma once
// Which files read as the text of the document they hold, told by their first bytes and never
// by their name, and that text. A file read so serves its text in place of its bytes: UTF-8,
// after a UTF-8 byte-order mark. Every other file, and every such file that its library
// cannot read (but an archive that says it holds a word processor's document), reads as its
// own bytes.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "platform/host_files.h"
#include "platform/linux/formats/code_pages.h"
#include "platform/linux/formats/document_bytes.h"
#include "platform/linux/formats/pdf_document.h"
#include "platform/linux/formats/rtf_document.h"
#include "platform/linux/formats/revenge_document.h"

namespace kolp {

enum class DocumentKind {
  none,        // read as its own bytes
  utf16Text,   // begins with a UTF-16 byte-order mark
  pdf,         // begins with %PDF-
  zipArchive,  // begins as a ZIP archive: an OpenDocument, OpenOffice.org 1 or Office Open XML
               // text, or a Pages document, perhaps
  webPage,     // begins as a web page (web_page.h)
  mail,        // begins with an e-mail's header whose Subject is to be decoded (mail_header.h)
  rtf,         // begins with {\rtf: a document in the Rich Text Format, whatever its name
  ole2,        // an OLE2 compound file: a Word 97-2003, Word 6/95, Works or StarOffice document, perhaps
  wordPerfect,       // begins with WordPerfect's signature
  dosWordProcessor,  // begins as a Write, Word for DOS or Works for DOS document
  macWordProcessor,  // begins as a document of a Macintosh word processor
  abiWord,           // AbiWord's XML
  gzip,              // a gzip stream: an AbiWord document, perhaps
  unmarkedWordPerfect,  // perhaps a WordPerfect 4.2 or Macintosh 1 document, which have no signature
};

// How many of the first bytes tell a web page.
constexpr std::size_t kindBytes = 1024;

// The kind of file that begins with these bytes (its first 4 KiB, or all of a shorter one),
// as revenge_signatures.h tells the old word processors' documents; a web page is told by
// its first kindBytes.
DocumentKind documentKind(std::span<const std::uint8_t> start);

// What a document's file reads as, and what the document says of itself.
struct ConvertedText {
  std::string bytes;
  DocumentProperties properties;
  // Whether the bytes are read as UTF-8 (HostFile::startIsUtf8Text): told for a text file read
  // with some of its lines made anew (an e-mail), as its own first bytes tell it; nothing for
  // the text of a document, which its byte-order mark tells.
  std::optional<bool> utf8Start = std::nullopt;
  bool operator==(const ConvertedText&) const = default;
};

// Reads the text of one file after another, in this process, within the limits of
// document_limits.h.
class DocumentConverter {
 public:
  // The text the file of these bytes reads as; nothing when it reads as its own bytes.
  std::optional<ConvertedText> textOf(DocumentBytes& bytes);

  // Loads now, once, what the libraries would otherwise read from files of their own at the
  // first document that needs it, and keeps it while this converter lives: iconv's modules of
  // the code pages (codePagesLoadedAhead), GMime's set-up and poppler's tables. A reader
  // process that can open no file after this reads each document as it would without that
  // bound. (liblangtag's registry, which libetonyek looks a Pages document's languages up in,
  // is not: the text is the same without it.)
  void loadAhead();

 private:
  std::unique_ptr<KeptConversions> conversions_;
  PdfParser pdf_;
  RtfParser rtf_;
  LanguageTags languages_;
};

// The same for one file alone.
std::optional<ConvertedText> convertedText(DocumentBytes& bytes);

// What a file that begins with a UTF-16 byte-order mark reads as (see utf16_text.h); nothing
// when it reads as its own bytes. Unlike the other kinds it needs no library.
std::optional<ConvertedText> utf16ConvertedText(DocumentBytes& bytes);

}  // namespace kolp
