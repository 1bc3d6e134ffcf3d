#pragma once
// A PDF read through poppler: the text lines of its first pages in reading order, and its
// subject and title from the document information, or else from its XMP metadata
// (dc:description and dc:title). An encrypted PDF that opens only with a password gives
// nothing; one larger than maxDocumentFileBytes is not read.

#include "platform/linux/documents/document_bytes.h"
#include "platform/linux/documents/document_text.h"

namespace kolp {

// Reads the PDF's text and properties; false when poppler cannot read the bytes as a PDF.
bool readPdf(DocumentBytes& bytes, DocumentText& text);

}  // namespace kolp
