#pragma once
// The lines of a Word document's main text, made from its characters in the order of their
// positions: one line a paragraph, a table's row one line with its cells joined by a tab, a
// line break ending a line. Of a field only its stored result is text: its code, from its
// begin mark (0x13) to its separator (0x14), gives nothing, its result up to its end mark
// (0x15) is kept. Word's other marks (the anchors of pictures, notes and comments, an optional
// hyphen) give nothing; a tab is a blank and a non-breaking hyphen a hyphen.

#include <string>
#include <string_view>
#include <vector>

#include "platform/linux/formats/document_text.h"

namespace kolp {

// What the paragraph that a paragraph mark (0x0D) or a cell mark (0x07) ends is.
struct ParagraphPlace {
  bool inTable = false;  // a paragraph of a table's cell
  bool rowEnd = false;   // the mark that ends a table's row
};

class WordLines {
 public:
  explicit WordLines(DocumentText& text) : text_(text) {}

  // False inside a field's code, where characters give nothing.
  bool showing() const { return codeDepth_ == 0; }
  // Characters that show, as UTF-8, none of them a control character.
  void text(std::string_view utf8);
  // A character below 0x20: Word's marks among them. A paragraph mark or a cell mark comes with
  // what its paragraph is.
  void control(char32_t c, ParagraphPlace place = {});
  // The end of the text: the line or the row it leaves open ends there.
  void end();

 private:
  void endParagraph(ParagraphPlace place);
  void endCell();
  void endRow();
  void endLine();
  static void keep(std::string& into, std::string_view utf8);

  DocumentText& text_;
  std::string line_;          // the paragraph so far, or the cell's paragraphs so far
  std::string row_;           // the row's cells so far, joined by tabs
  bool inRow_ = false;        // a cell of the row has ended
  std::vector<bool> fields_;  // the fields open, the innermost last: whether its result has begun
  int codeDepth_ = 0;         // how many of them are still in their code
};

}  // namespace kolp
