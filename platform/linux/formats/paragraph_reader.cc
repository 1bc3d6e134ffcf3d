#include "platform/linux/formats/paragraph_reader.h"

#include <algorithm>
#include <charconv>

#include "platform/linux/formats/document_limits.h"

namespace kolp {

TextRole ParagraphReader::roleOf(std::string_view name) const {
  for (const ElementRole& element : dialect_.roles) {
    if (element.name == name) return element.role;
  }
  return TextRole::other;
}

void ParagraphReader::start(std::string_view name, const char** attributes) {
  if (leftOutDepth_ > 0) {
    ++leftOutDepth_;
    return;
  }
  switch (roleOf(name)) {
    case TextRole::other:
      break;
    case TextRole::body:
      ++bodyDepth_;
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
      if (inParagraph()) append(" ");
      break;
    case TextRole::lineBreak:
      if (inParagraph()) endLine();
      break;
    case TextRole::spaces: {
      std::string_view count = xmlAttribute(attributes, dialect_.spaceCount);
      std::size_t blanks = 1;
      std::from_chars(count.data(), count.data() + count.size(), blanks);
      // No line keeps more than the text does.
      if (inParagraph()) append(std::string(std::min(blanks, documentTextBytesKept), ' '));
      break;
    }
  }
}

void ParagraphReader::end(std::string_view name) {
  if (leftOutDepth_ > 0) {
    --leftOutDepth_;
    return;
  }
  switch (roleOf(name)) {
    case TextRole::body:
      --bodyDepth_;
      break;
    case TextRole::paragraph:
      if (bodyDepth_ > 0 && inParagraph()) endParagraph();
      break;
    case TextRole::text:
      --textDepth_;
      break;
    default:
      break;
  }
}

void ParagraphReader::text(std::string_view utf8) {
  if (leftOutDepth_ > 0 || !inParagraph()) return;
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

// A paragraph inside another ends the outer one's line so far.
void ParagraphReader::startParagraph() {
  if (inParagraph()) {
    if (!line_.empty()) endLine();
    paragraphs_.back() = true;
  }
  paragraphs_.push_back(false);
  line_.clear();
  blankBefore_ = true;
}

// A paragraph is a line, even an empty one, unless it only held others and nothing after them.
void ParagraphReader::endParagraph() {
  const bool heldOthers = paragraphs_.back();
  paragraphs_.pop_back();
  if (!line_.empty() || !heldOthers) endLine();
  line_.clear();
  blankBefore_ = true;
}

void ParagraphReader::endLine() {
  text_.addLine(line_);
  line_.clear();
  blankBefore_ = true;
}

void ParagraphReader::append(std::string_view utf8) {
  if (line_.size() >= documentTextBytesKept) return;
  line_.append(utf8Prefix(utf8, documentTextBytesKept - line_.size()));
  blankBefore_ = false;
}

}  // namespace kolp
