#include "platform/linux/formats/word_lines.h"

#include "platform/linux/formats/document_limits.h"

namespace kolp {

namespace {

constexpr char32_t cellMark = 0x07;
constexpr char32_t tab = 0x09;
constexpr char32_t lineBreak = 0x0B;
constexpr char32_t pageBreak = 0x0C;  // a page break, or the end of a section
constexpr char32_t paragraphMark = 0x0D;
constexpr char32_t fieldBegin = 0x13;
constexpr char32_t fieldSeparator = 0x14;
constexpr char32_t fieldEnd = 0x15;
constexpr char32_t nonBreakingHyphen = 0x1E;

}  // namespace

// No line holds more than a line keeps and one byte (lineBytesHeld), nor part of a character.
void WordLines::keep(std::string& into, std::string_view utf8) {
  if (into.size() < lineBytesHeld) into.append(utf8Prefix(utf8, lineBytesHeld - into.size()));
}

void WordLines::text(std::string_view utf8) {
  if (showing()) keep(line_, utf8);
}

void WordLines::control(char32_t c, ParagraphPlace place) {
  switch (c) {
    case fieldBegin:
      fields_.push_back(false);
      ++codeDepth_;
      return;
    case fieldSeparator:
      if (!fields_.empty() && !fields_.back()) {
        fields_.back() = true;
        --codeDepth_;
      }
      return;
    case fieldEnd:
      if (fields_.empty()) return;
      if (!fields_.back()) --codeDepth_;
      fields_.pop_back();
      return;
    case paragraphMark:
      endParagraph(place);
      return;
    case cellMark:
      if (place.rowEnd) {
        if (!line_.empty()) endCell();
        endRow();
      } else {
        endCell();
      }
      return;
    case lineBreak:
    case pageBreak:
      // A page break on a paragraph of its own makes no line of its own.
      if (inRow_ || place.inTable) {
        text(" ");
      } else if (c == lineBreak || !line_.empty()) {
        endLine();
      }
      return;
    case tab:
      text(" ");
      return;
    case nonBreakingHyphen:
      text("-");
      return;
    default:
      return;
  }
}

// A paragraph of a cell goes on in the cell's line; any other ends the row before it, if one
// was left open.
void WordLines::endParagraph(ParagraphPlace place) {
  if (place.inTable) {
    if (!line_.empty()) text(" ");
    return;
  }
  if (inRow_) endRow();
  endLine();
}

void WordLines::endCell() {
  if (inRow_) keep(row_, "\t");
  keep(row_, line_);
  line_.clear();
  inRow_ = true;
}

void WordLines::endRow() {
  text_.addLine(row_);
  row_.clear();
  inRow_ = false;
}

void WordLines::endLine() {
  text_.addLine(line_);
  line_.clear();
}

void WordLines::end() {
  if (!line_.empty()) endCell();
  if (inRow_) endRow();
}

}  // namespace kolp
