#pragma once
// A Word 97-2003 or Word 6/95 document (.doc, .dot): a compound file with a WordDocument
// stream. Its text is the main document's (headers, footers, notes, comments and text boxes
// are stories of their own after it, never read), found through the piece table that the
// stream's header (the FIB) points to: Word 97's pieces are UTF-16 or 8-bit text in code page
// 1252; Word 6/95's text is 8-bit in the code page of the language its header names (or that
// a run of text names), or two bytes a character in a Far East version. Text that is hidden or
// deleted by a tracked change, as the character properties (CHPX) say, is left out; so is a
// field's code, while its stored result is kept. Its lines are made by WordLines, a table's
// rows told by the paragraph properties (PAPX). An encrypted document gives no text, only its
// properties: the subject and the title of the compound file's summary information.

#include "platform/linux/formats/compound_file.h"
#include "platform/linux/formats/document_bytes.h"
#include "platform/linux/formats/document_text.h"

namespace kolp {

// The streams of a Word document: WordDocument, and the table streams (Word 97 keeps its piece
// table and property tables in 1Table or 0Table, as its header says; Word 6/95 keeps them in
// WordDocument).
struct WordStreams {
  DocumentBytes& main;
  DocumentBytes* table0 = nullptr;
  DocumentBytes* table1 = nullptr;
};

// Reads the lines of the main text into `text`, within the limits of document_limits.h: none of
// an encrypted document or of one whose header is no Word 6 to 2003 header, and of a broken one
// those read before the fault.
void readWordText(const WordStreams& streams, DocumentText& text);

// The document of a compound file: its text, then its summary information's properties. False
// only when the file has no WordDocument stream.
bool readWordDocument(CompoundFile& file, DocumentText& text);

}  // namespace kolp
