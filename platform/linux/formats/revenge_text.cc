#include "platform/linux/formats/revenge_text.h"

#include "base/utf8_text.h"
#include "platform/linux/formats/document_limits.h"
#include "platform/linux/formats/file_path.h"

namespace kolp {

namespace {

bool hidden(const librevenge::RVNGPropertyList& properties) {
  const librevenge::RVNGProperty* display = properties["text:display"];
  return display != nullptr && display->getStr() == "none";
}

std::string property(const librevenge::RVNGPropertyList& properties, const char* name) {
  const librevenge::RVNGProperty* value = properties[name];
  return value == nullptr ? std::string() : std::string(value->getStr().cstr());
}

// The spacing character a combining mark of libwpd's stands for: WordPerfect's stand-alone
// accents (charset 1, 0 to 22) and its apostrophes (1,9 and 1,10: the comma above, and 1,11
// which libwpd gives as the modifier apostrophe).
struct SpacingAccent {
  char32_t mark;
  std::string_view spacing;
};

constexpr SpacingAccent spacingAccents[] = {
    {0x02BC, "\u2019"}, {0x0300, "`"},      {0x0301, "\u00B4"}, {0x0302, "^"},      {0x0303, "~"},
    {0x0304, "\u00AF"}, {0x0305, "\u203E"}, {0x0306, "\u02D8"}, {0x0307, "\u02D9"}, {0x0308, "\u00A8"},
    {0x030A, "\u02DA"}, {0x030B, "\u02DD"}, {0x030C, "\u02C7"}, {0x0313, "\u2019"}, {0x0315, "\u2019"},
    {0x0323, "."},      {0x0326, ","},      {0x0327, "\u00B8"}, {0x0328, "\u02DB"}, {0x0335, "-"},
    {0x0337, "/"},      {0x0338, "/"},
};

// A library's text as it is kept: bytes that make no well-formed character are the
// replacement character (so the text stays UTF-8, whatever a library gives), and
// WordPerfect's combining marks their spacing characters.
std::string keptText(std::string_view utf8, bool wordPerfect) {
  std::string kept;
  while (!utf8.empty()) {
    const Utf8Character c = firstUtf8Character(utf8);
    std::string_view spelling = c.kind == Utf8Character::Kind::valid ? utf8.substr(0, c.length) : "\uFFFD";
    for (const SpacingAccent& accent : spacingAccents) {
      if (wordPerfect && c.kind == Utf8Character::Kind::valid && c.codePoint == accent.mark) spelling = accent.spacing;
    }
    kept += spelling;
    utf8.remove_prefix(c.length);
  }
  return kept;
}

}  // namespace

std::string wordPerfectSpacingAccents(std::string_view utf8) { return keptText(utf8, true); }

void TextCollector::setDocumentMetaData(const librevenge::RVNGPropertyList& properties) {
  std::string subject = property(properties, "dc:subject");
  std::string title = property(properties, "dc:title");
  if (title.empty()) title = property(properties, "librevenge:descriptive-name");
  if (isFilePath(title)) title.clear();
  text_.setSubject(keptText(subject, wordPerfect_));
  text_.setTitle(keptText(title, wordPerfect_));
}

void TextCollector::openSpan(const librevenge::RVNGPropertyList& properties) {
  spans_.push_back(hidden(properties));
  hiddenSpans_ += spans_.back();
}

void TextCollector::closeSpan() {
  if (spans_.empty()) return;
  hiddenSpans_ -= spans_.back();
  spans_.pop_back();
}

// A paragraph inside another ends the outer one's line so far.
void TextCollector::openParagraphLike(const librevenge::RVNGPropertyList& properties) {
  // The paragraphs of a note or a header inside a paragraph leave its line alone.
  if (!paragraphs_.empty() && !leftOut()) {
    if (!line_.empty()) endLine();
    paragraphs_.back().heldOthers = true;
  }
  if (!leftOut()) line_.clear();
  paragraphs_.push_back({hidden(properties), false});
  leftOut_ += paragraphs_.back().hidden;
}

// A paragraph is a line, even an empty one, unless it only held others and nothing after
// them; in a table cell it is part of the cell.
void TextCollector::closeParagraphLike() {
  if (paragraphs_.empty()) return;
  const Paragraph paragraph = paragraphs_.back();
  paragraphs_.pop_back();
  if (paragraph.hidden) {
    --leftOut_;
    return;
  }
  if (leftOut()) return;
  if (!rows_.empty() && rows_.back().inCell) {
    std::string& cell = rows_.back().cell;
    if (!cell.empty() && !line_.empty()) cell += ' ';
    cell += line_;
    line_.clear();
    return;
  }
  if (!line_.empty() || !paragraph.heldOthers) endLine();
  line_.clear();
}

void TextCollector::endDocument() {
  if (!line_.empty() && !leftOut()) endLine();
}

void TextCollector::endLeftOut() {
  if (leftOut_ > 0) --leftOut_;
}

void TextCollector::insertText(const librevenge::RVNGString& text) {
  append(keptText(std::string_view(text.cstr(), text.size()), wordPerfect_));
}

void TextCollector::insertLineBreak() {
  if (leftOut()) return;
  if (!rows_.empty() && rows_.back().inCell) {
    append(" ");
  } else {
    endLine();
  }
}

void TextCollector::openTableRow(const librevenge::RVNGPropertyList&) {
  if (!line_.empty() && !leftOut()) endLine();
  rows_.emplace_back();
}

void TextCollector::closeTableRow() {
  if (rows_.empty()) return;
  const std::vector<std::string>& cells = rows_.back().cells;
  std::string line;
  for (std::size_t i = 0; i < cells.size(); ++i) {
    if (i > 0) line += '\t';
    line += cells[i];
  }
  rows_.pop_back();
  if (leftOut()) return;
  // A table inside a cell is part of that cell's text.
  if (!rows_.empty() && rows_.back().inCell) {
    std::string& cell = rows_.back().cell;
    if (!cell.empty() && !line.empty()) cell += ' ';
    cell += line;
    return;
  }
  keep(line);
}

void TextCollector::openTableCell(const librevenge::RVNGPropertyList&) {
  if (rows_.empty()) rows_.emplace_back();
  rows_.back().cell.clear();
  rows_.back().inCell = true;
}

void TextCollector::closeTableCell() {
  if (rows_.empty() || !rows_.back().inCell) return;
  Row& row = rows_.back();
  // Text of the cell outside any paragraph.
  if (!line_.empty()) {
    if (!row.cell.empty()) row.cell += ' ';
    row.cell += line_;
    line_.clear();
  }
  row.cells.push_back(std::move(row.cell));
  row.cell.clear();
  row.inCell = false;
}

void TextCollector::append(std::string_view utf8) {
  if (leftOut() || line_.size() >= lineBytesHeld) return;
  line_.append(utf8.substr(0, lineBytesHeld - line_.size()));
}

void TextCollector::endLine() {
  keep(line_);
  line_.clear();
}

// The end of the reading is thrown once: a library that catches it may call again as it
// winds up (some from their destructors, where a second throw would end the process).
void TextCollector::keep(std::string_view line) {
  if (text_.full()) return;
  text_.addLine(line);
  if (text_.full()) throw TextCollected{};
}

}  // namespace kolp
