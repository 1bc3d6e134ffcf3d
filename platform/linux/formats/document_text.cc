#include "platform/linux/formats/document_text.h"

#include <algorithm>

#include "platform/linux/formats/document_limits.h"

namespace kolp {

std::string_view utf8Prefix(std::string_view utf8, std::size_t count) {
  if (count >= utf8.size()) return utf8;
  // A byte 10xxxxxx goes on with the character before it.
  while (count > 0 && (static_cast<unsigned char>(utf8[count]) & 0xC0) == 0x80) --count;
  return utf8.substr(0, count);
}

bool DocumentText::full() const {
  return lines_.size() >= static_cast<std::size_t>(documentLinesKept) || bytes_ >= documentTextBytesKept;
}

void DocumentText::addLine(std::string_view utf8) {
  std::size_t end = utf8.find_first_of("\r\n");
  while (end != std::string_view::npos) {
    keepLine(utf8.substr(0, end));
    // A CR and its line feed end one line.
    utf8.remove_prefix(utf8.substr(end, 2) == "\r\n" ? end + 2 : end + 1);
    end = utf8.find_first_of("\r\n");
  }
  keepLine(utf8);
}

void DocumentText::keepLine(std::string_view line) {
  if (full()) return;
  std::string_view kept = utf8Prefix(line, documentTextBytesKept - bytes_ - 1);
  lines_.emplace_back(kept);
  bytes_ += kept.size() + 1;
  if (kept.size() < line.size()) bytes_ = documentTextBytesKept;
}

void DocumentText::setSubject(std::string_view utf8) {
  properties_.subject = utf8Prefix(utf8, propertyBytesKept);
}

void DocumentText::setTitle(std::string_view utf8) {
  properties_.title = isFilePath(utf8) ? std::string_view() : utf8Prefix(utf8, propertyBytesKept);
}

bool isFilePath(std::string_view text) {
  text.remove_prefix(std::min(text.find_first_not_of(' '), text.size()));
  auto isLetter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
  const bool drive = text.size() >= 3 && isLetter(text[0]) && text[1] == ':' && (text[2] == '\\' || text[2] == '/');
  return drive || text.starts_with("\\\\");
}

std::string documentFileText(const DocumentText& text) {
  std::string bytes = "\xEF\xBB\xBF";
  for (const std::string& line : text.lines()) {
    bytes += line;
    bytes += '\n';
  }
  return bytes;
}

}  // namespace kolp
