// A build without PDF reading: no PDF is read as a document, so each reads as its own bytes.
#include "platform/linux/formats/pdf_document.h"

namespace kolp {

struct PdfParser::Open {};

PdfParser::PdfParser() = default;
PdfParser::~PdfParser() = default;

bool PdfParser::read(DocumentBytes&, DocumentText&) { return false; }

void PdfParser::setUpTables() {}

}  // namespace kolp
