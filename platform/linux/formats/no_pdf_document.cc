// A build without PDF reading: no PDF is read as a document, so each reads as its own bytes.
#include "platform/linux/formats/pdf_document.h"

namespace kolp {

struct PdfReader::Open {};

PdfReader::PdfReader() = default;
PdfReader::~PdfReader() = default;

bool PdfReader::read(DocumentBytes&, DocumentText&) { return false; }

void PdfReader::setUpTables() {}

}  // namespace kolp
