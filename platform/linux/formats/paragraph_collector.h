#pragma once
// The paragraphs of a word processor's XML, one line each, in document order: headings and
// list items are paragraphs; a line break inside a paragraph ends a line; a tab is a blank. A
// table row is one line, as a reader sees it across the page: its cells joined by a tab, the
// paragraphs of a cell by a blank, and a line break inside it a blank too. A paragraph inside
// another (the text box of a frame) ends the line of the outer one so far and gives lines of
// its own. What the dialect leaves out (notes, comments, deleted changes) gives nothing, and
// so does what its author hid (hidden_text.h): a paragraph hidden whole gives no line.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/linux/formats/document_text.h"
#include "platform/linux/formats/hidden_text.h"
#include "platform/linux/formats/xml_stream.h"

namespace kolp {

enum class TextRole {
  other,      // nothing of its own: what is inside it counts as it would without it
  body,       // holds the paragraphs of the text; those outside it are not the text
  paragraph,  // a paragraph or heading
  text,       // holds text (in a dialect whose paragraphs hold text only in such elements)
  tab,        // a blank
  lineBreak,  // ends a line within the paragraph
  spaces,     // blanks, as many as its count attribute says (one without it)
  character,  // stands for the text its role gives (a hyphen that does not break, say)
  tableRow,   // a row of a table
  tableCell,  // a cell of a table row
  leftOut,    // nothing inside it is text
};

struct ElementRole {
  std::string_view name;  // namespace URI, '|', local name
  TextRole role;
  std::string_view text = {};  // what a character stands for
};

struct TextDialect {
  std::span<const ElementRole> roles;
  // True when all character data inside a paragraph is text; false when only that inside
  // its text elements is.
  bool paragraphDataIsText = false;
  // True when a run of white space in the character data is one blank, and none at the start
  // of a line.
  bool collapsesWhiteSpace = false;
  std::string_view spaceCount;  // the count attribute of a spaces element
};

class ParagraphCollector : public XmlHandler {
 public:
  // `hidden`, when given, tells what of the member is hidden; it sees every element.
  ParagraphCollector(const TextDialect& dialect, DocumentText& text, HiddenText* hidden = nullptr)
      : dialect_(dialect), text_(text), hidden_(hidden) {}
  void start(std::string_view name, const char** attributes) override;
  void end(std::string_view name) override;
  void text(std::string_view utf8) override;
  bool done() const override { return text_.full(); }
  // True once the member's body has begun: the member is a body of the dialect.
  bool readBody() const { return bodySeen_; }

 private:
  const ElementRole* roleOf(std::string_view name) const;
  void take(std::string_view name, const char** attributes);
  void takeEnd(std::string_view name);
  bool shown() const { return hidden_ == nullptr || !hidden_->hidden(); }
  void startParagraph();
  void endParagraph();
  void endLine();
  void append(std::string_view utf8);
  void appendSeparator(std::string_view separator);
  bool inParagraph() const { return !paragraphs_.empty(); }
  bool inRow() const { return rowDepth_ > 0; }
  void startRow();
  void startCell();

  const TextDialect& dialect_;
  DocumentText& text_;
  HiddenText* hidden_;
  int bodyDepth_ = 0;
  bool bodySeen_ = false;
  int leftOutDepth_ = 0;  // inside an element left out, and how deep
  int textDepth_ = 0;
  int rowDepth_ = 0;  // inside a table row, and how deep: all of it is one line
  bool rowHidden_ = false;  // the row began hidden: it gives no line
  // The paragraphs open now, the innermost last: whether a paragraph inside it gave lines.
  std::vector<bool> paragraphs_;
  std::string line_;
  bool blankBefore_ = true;  // collapsing white space: the line so far ends in a blank, or is empty
};

}  // namespace kolp
