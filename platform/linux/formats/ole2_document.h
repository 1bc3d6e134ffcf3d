#pragma once
// The documents of an OLE2 compound file that are read as their text, told by the streams it
// holds: WordDocument, a Word 97-2003 or Word 6/95 document (our own reader over libgsf, see
// word_document.h); MN0 or CONTENTS, a Works 3 to 9 document (libwps, or libmwaw for one of
// Works 4 for the Macintosh); StarWriterDocument, a StarOffice text (libstaroffice). Any other
// compound file (a spreadsheet, a drawing) reads as its bytes.

#include "platform/linux/formats/document_bytes.h"
#include "platform/linux/formats/document_text.h"

namespace kolp {

// Reads the document the compound file holds; false when it holds none of those, or its
// library cannot read it (and nothing is read into `text`).
bool readOle2Document(DocumentBytes& bytes, DocumentText& text);

}  // namespace kolp
