#pragma once
// A document in the Rich Text Format: WordPad's and Word's, the format word processors
// exchange letters in (AbiWord saves it under a .doc name too). Its text is read by a
// tokenizer of our own, its characters made UTF-8 through iconv:
//   - 8-bit text (\'xx and the bytes themselves) is in the code page of its font, told by the
//     font table (\fcharset, \cpg), or else in the document's own (\ansicpg, \mac, \pc);
//     \uN is a character of Unicode (a pair of them one beyond U+FFFF), after which the \ucN
//     characters that stand in for it are left out;
//   - a paragraph (\par, \sect, \page, \line, \'0d) is one line, a table row one line with
//     its cells joined by a tab;
//   - destinations that are not the body's text are left out: \* ones, the font and colour
//     tables, styles, headers, footers, notes, comments, pictures, objects, list numbers, a
//     field's instruction (its result is kept); and so is hidden text (\v) and what a
//     tracked change deleted (\deleted);
//   - \info gives the properties: \subject, and \title unless it is a file's name.
// Nothing after the group that holds the document is read, groups nest at most maxRtfDepth
// deep (what lies deeper is left out), and the read stops once the text holds all the search
// can read.

#include "platform/linux/formats/code_pages.h"
#include "platform/linux/formats/document_bytes.h"
#include "platform/linux/formats/document_text.h"

namespace kolp {

class RtfParser {
 public:
  // Reads the document of these bytes, which begin with "{\rtf", into `text`: as much as
  // stands before the end of the bytes, or before a read of them fails.
  void read(DocumentBytes& bytes, DocumentText& text);

 private:
  CodePages codePages_;  // kept from one document to the next
};

}  // namespace kolp
