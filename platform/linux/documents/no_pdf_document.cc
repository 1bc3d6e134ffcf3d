// A build without PDF reading: no PDF is read as a document, so each reads as its own bytes.
#include "platform/linux/documents/pdf_document.h"

namespace kolp {

bool readPdf(DocumentBytes&, DocumentText&) { return false; }

}  // namespace kolp
