#include "platform/linux/formats/paragraph_reader.h"

#include <algorithm>
#include <charconv>

#include "base/text_ops.h"
#include "platform/linux/formats/document_limits.h"

namespace kolp {

namespace {

// A line holds one byte more than a line keeps, which tells whether its last character is whole.

}  // namespace

const ElementRole* ParagraphReader::roleOf(std::string_view name) const {
  for (const ElementRole& element : dialect_.roles) {
    if (element.name == name) return &element;
  }
  return nullptr;
}

void ParagraphReader::start(std::string_view name, const char** attributes) {
  if (hidden_ != nullptr) hidden_->start(name, attributes);
  take(name, attributes);
}

void ParagraphReader::end(std::string_view name) {
  takeEnd(name);
  if (hidden_ != nullptr) hidden_->end(name);
}

void ParagraphReader::take(std::string_view name, const char** attributes) {
  if (leftOutDepth_ > 0) {
    ++leftOutDepth_;
    return;
  }
  const ElementRole* element = roleOf(name);
  switch (element == nullptr ? TextRole::other : element->role) {
    case TextRole::other:
      break;
    case TextRole::body:
      ++bodyDepth_;
      bodySeen_ = true;
      break;
    case TextRole::leftOut:
      leftOutDepth_ = 1;
      break;
    case TextRole::paragraph:
      if (bodyDepth_ > 0) startParagraph();
      break;
    case TextRole::text:
      ++textDepth_;
      break;
    case TextRole::tab:
      if (inParagraph() && shown()) append(" ");
      break;
    case TextRole::lineBreak:
      if (!inParagraph() || !shown()) break;
      if (inRow()) appendSeparator(" ");
      else endLine();
      break;
    case TextRole::spaces: {
      std::string_view count = xmlAttribute(attributes, dialect_.spaceCount);
      std::size_t blanks = 1;
      std::from_chars(count.data(), count.data() + count.size(), blanks);
      // No line holds more than a line keeps.
      if (inParagraph() && shown()) append(std::string(std::min(blanks, lineBytesHeld), ' '));
      break;
    }
    case TextRole::character:
      if (inParagraph() && shown()) append(element->text);
      break;
    case TextRole::tableRow:
      if (bodyDepth_ > 0) startRow();
      break;
    case TextRole::tableCell:
      if (inRow()) startCell();
      break;
  }
}

void ParagraphReader::takeEnd(std::string_view name) {
  if (leftOutDepth_ > 0) {
    --leftOutDepth_;
    return;
  }
  const ElementRole* element = roleOf(name);
  switch (element == nullptr ? TextRole::other : element->role) {
    case TextRole::body:
      --bodyDepth_;
      break;
    case TextRole::paragraph:
      if (bodyDepth_ > 0 && inParagraph()) endParagraph();
      break;
    case TextRole::text:
      --textDepth_;
      break;
    case TextRole::tableRow:
      if (!inRow() || --rowDepth_ > 0) break;
      if (rowHidden_) line_.clear();
      else endLine();
      break;
    default:
      break;
  }
}

void ParagraphReader::text(std::string_view utf8) {
  if (leftOutDepth_ > 0 || !inParagraph() || !shown()) return;
  if (!dialect_.paragraphDataIsText && textDepth_ == 0) return;
  if (!dialect_.collapsesWhiteSpace) {
    append(utf8);
    return;
  }
  for (char c : utf8) {
    const bool white = c == ' ' || c == '\t' || c == '\n' || c == '\r';
    if (white && blankBefore_) continue;
    append(white ? std::string_view(" ") : std::string_view(&c, 1));
    blankBefore_ = white;
  }
}

// A paragraph inside another ends the outer one's line so far; inside a table row, the
// paragraphs of a cell go on one after the other, a blank between them.
void ParagraphReader::startParagraph() {
  if (inRow()) {
    if (!line_.empty() && line_.back() != '\t' && line_.back() != ' ') appendSeparator(" ");
    paragraphs_.push_back(false);
    return;
  }
  if (inParagraph()) {
    if (!line_.empty()) endLine();
    paragraphs_.back() = true;
  }
  paragraphs_.push_back(false);
  line_.clear();
  blankBefore_ = true;
}

// A paragraph is a line, even an empty one, unless it only held others and nothing after them,
// or is hidden whole.
void ParagraphReader::endParagraph() {
  const bool heldOthers = paragraphs_.back();
  paragraphs_.pop_back();
  if (inRow()) return;
  const bool hiddenWhole = hidden_ != nullptr && hidden_->paragraphHidden();
  if (!hiddenWhole && (!line_.empty() || !heldOthers)) endLine();
  line_.clear();
  blankBefore_ = true;
}

// A row inside a paragraph (in its text box) ends the paragraph's line so far, as a paragraph
// inside it does; a row inside a row goes on with the outer one's line.
void ParagraphReader::startRow() {
  if (rowDepth_++ > 0) return;
  rowHidden_ = !shown();
  if (inParagraph()) {
    if (!line_.empty()) endLine();
    paragraphs_.back() = true;
  }
  line_.clear();
  blankBefore_ = true;
}

// Each cell but the first of a row begins with a tab.
void ParagraphReader::startCell() {
  if (!line_.empty()) appendSeparator("\t");
}

void ParagraphReader::endLine() {
  text_.addLine(line_);
  line_.clear();
  blankBefore_ = true;
}

// A separator the reader puts between the parts of a row: white space after it collapses.
void ParagraphReader::appendSeparator(std::string_view separator) {
  append(separator);
  blankBefore_ = true;
}

void ParagraphReader::append(std::string_view utf8) {
  if (line_.size() >= lineBytesHeld) return;
  line_.append(utf8Prefix(utf8, lineBytesHeld - line_.size()));
  blankBefore_ = false;
}

}  // namespace kolp
