/*
 * Gathers a document's lines and properties within fixed limits, then joins the lines into one
 * UTF-8 file. addLine splits its input at line ends and passes each piece to keepLine, which drops
 * it once full() is true.
 */
#include "platform/linux/formats/document_text.h"

#include "base/text_ops.h"
#include "platform/linux/formats/document_limits.h"

namespace kolp {

std::string_view utf8Prefix(std::string_view utf8, std::size_t count) {
  // Past this test utf8[count] is in range.
  if (count >= utf8.size()) return utf8;
  // A byte 10xxxxxx goes on with the character before it.
  while (count > 0 && (static_cast<unsigned char>(utf8[count]) & 0xC0) == 0x80) --count;
  return utf8.substr(0, count);
}

bool DocumentText::full() const { return lines_.size() >= static_cast<std::size_t>(documentLinesKept); }

void DocumentText::addLine(std::string_view utf8) {
  std::size_t end = utf8.find_first_of("\r\n");
  while (end != std::string_view::npos) {
    keepLine(utf8.substr(0, end));
    // A CR and its line feed end one line.
    utf8.remove_prefix(utf8.substr(end, 2) == "\r\n" ? end + 2 : end + 1);
    end = utf8.find_first_of("\r\n");
  }
  // The rest is kept even when empty: "a\n" gives "a" and "".
  keepLine(utf8);
}

void DocumentText::keepLine(std::string_view line) {
  if (!full()) lines_.emplace_back(utf8Prefix(line, maxLineLength));
}

void DocumentText::setSubject(std::string_view utf8) {
  properties_.subject = utf8Prefix(utf8, propertyBytesKept);
}

void DocumentText::setTitle(std::string_view utf8) {
  properties_.title = utf8Prefix(utf8, propertyBytesKept);
}

std::string documentFileText(const DocumentText& text) {
  std::string bytes = "\xEF\xBB\xBF";
  for (const std::string& line : text.lines()) {
    bytes += line;
    // A line cut back to a character's end falls short of maxLineLength, so it still needs its
    // line feed.
    if (line.size() < static_cast<std::size_t>(maxLineLength)) bytes += '\n';
  }
  return bytes;
}

}  // namespace kolp
