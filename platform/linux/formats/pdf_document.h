#pragma once
// A PDF read through poppler: the text lines of its first pages, each line the words poppler
// finds on one baseline, left to right, a blank where the gap between two is wide, the lines
// from the top of each page down; and its subject and title from the document information
// (UTF-16 or PDFDocEncoding, as the PDF reference has them), or else from its XMP metadata
// (dc:description and dc:title). An encrypted PDF that opens only with a password gives
// nothing; one larger than maxDocumentFileBytes is not read.

#include <memory>

#include "platform/linux/formats/document_bytes.h"
#include "platform/linux/formats/document_text.h"

namespace kolp {

// Reads PDFs one after the other. poppler sets up its tables (of character codes, encodings
// and fonts) when a first document opens and drops them with the last one; the parser keeps
// the last PDF it read open until the next one is open, so that a run of PDFs sets them up
// once (about 0.9 ms a PDF on the benchmark's machine, a third of the time of a letter).
class PdfParser {
 public:
  PdfParser();
  ~PdfParser();
  PdfParser(const PdfParser&) = delete;
  PdfParser& operator=(const PdfParser&) = delete;

  // Reads the PDF's text and properties; false when poppler cannot read the bytes as a PDF.
  bool read(DocumentBytes& bytes, DocumentText& text);

  // Sets poppler's tables up now, before a first PDF, as an empty PDF kept open until the next
  // one is: poppler reads them from files of its own (its data's names of glyphs) only then.
  void setUpTables();

 private:
  struct Open;
  std::unique_ptr<Open> last_;
};

}  // namespace kolp
