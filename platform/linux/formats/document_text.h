#pragma once
// The text of a word processor's document or a PDF, as its parser finds it: the first lines,
// as much of them as the description search can read, and the properties. The rule of a
// document's lines is written here once: each paragraph (or line of one) is one line, however
// long, cut at the end of a character where a line read holds no more, the rest of it left out.

#include <string>
#include <string_view>
#include <vector>

#include "platform/host_files.h"
#include "platform/linux/formats/document_limits.h"

namespace kolp {

class DocumentText {
 public:
  // Adds one line of UTF-8 text; a CR or a line feed inside it ends a line there. A line is
  // kept to its first maxLineLength bytes, cut at the end of a character. Once the text holds
  // the twenty lines the search can read, the rest is left out.
  void addLine(std::string_view utf8);
  // True once no more lines are kept.
  bool full() const;
  const std::vector<std::string>& lines() const { return lines_; }

  // A property as the document gives it, cut to the bytes kept of one.
  void setSubject(std::string_view utf8);
  void setTitle(std::string_view utf8);
  const DocumentProperties& properties() const { return properties_; }

 private:
  void keepLine(std::string_view line);
  std::vector<std::string> lines_;
  DocumentProperties properties_;
};

// The first `count` bytes of UTF-8 text or fewer, so that no character is cut.
std::string_view utf8Prefix(std::string_view utf8, std::size_t count);

// What the file of a document reads as: its lines, after a UTF-8 byte-order mark that tells
// the program's text file they are UTF-8 (and is not part of the first line). Each line is ended by a line
// feed, but one of maxLineLength bytes: the line read ends there by itself, and a line end
// after it would read as an empty line more.
std::string documentFileText(const DocumentText& text);

// The most bytes documentFileText gives: the byte-order mark, and each line kept with its end.
constexpr std::size_t documentFileTextBytes = 3 + documentLinesKept * (maxLineLength + 1);

}  // namespace kolp
