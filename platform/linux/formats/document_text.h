#pragma once
// The text of a word processor's document or a PDF, as its reader finds it: the first lines,
// as much of them as the description search can read, and the properties.

#include <string>
#include <string_view>
#include <vector>

#include "platform/host_files.h"

namespace kolp {

class DocumentText {
 public:
  // Adds one line of UTF-8 text; a CR or a line feed inside it ends a line there. Once the
  // text holds all the search can read, the rest is left out: the line that reaches the end
  // is cut there, at the end of a character.
  void addLine(std::string_view utf8);
  // True once no more lines are kept.
  bool full() const;
  const std::vector<std::string>& lines() const { return lines_; }

  // A property as the document gives it, cut to the bytes kept of one. A title that is a file's
  // path is no title (see isFilePath).
  void setSubject(std::string_view utf8);
  void setTitle(std::string_view utf8);
  const DocumentProperties& properties() const { return properties_; }

 private:
  void keepLine(std::string_view line);
  std::vector<std::string> lines_;
  std::size_t bytes_ = 0;  // of the lines and their line ends
  DocumentProperties properties_;
};

// True for a DOS or Windows path (`c:\daten\briefe\x.doc`, `\\server\share\x.doc`), which some
// word processors and converters give as a document's title: it says where the file once was,
// nothing of what it holds.
bool isFilePath(std::string_view text);

// The first `count` bytes of UTF-8 text or fewer, so that no character is cut.
std::string_view utf8Prefix(std::string_view utf8, std::size_t count);

// What the file of a document reads as: its lines, each ended by a line feed, after a UTF-8
// byte-order mark that tells the reader they are UTF-8 (and is not part of the first line).
std::string documentFileText(const DocumentText& text);

}  // namespace kolp
