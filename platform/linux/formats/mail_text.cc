#include "platform/linux/formats/mail_text.h"

#include <gmime/gmime.h>

#include <algorithm>
#include <memory>
#include <string_view>
#include <vector>

#include "base/ascii_transliteration.h"
#include "base/file_chunk.h"
#include "platform/linux/formats/document_limits.h"
#include "platform/linux/formats/mail_header.h"

namespace kolp {

namespace {

// The longest Subject line made: with its line end it reads as one line of the file.
constexpr std::size_t subjectLineBytes = 254;

struct GlibFree {
  void operator()(char* text) const { g_free(text); }
};
using GlibText = std::unique_ptr<char, GlibFree>;

// The text of a field, after its colon, unfolded and decoded from its encoded words to UTF-8.
// An encoded word that GMime cannot decode stays as it is written.
std::string decodedText(std::string_view folded) {
  setUpMailDecoding();
  const std::string text(folded);  // GMime takes text that ends in a zero byte
  GlibText unfolded(g_mime_utils_header_unfold(text.c_str()));
  if (!unfolded) return {};
  GlibText decoded(g_mime_utils_header_decode_text(nullptr, unfolded.get()));
  return decoded ? decoded.get() : unfolded.get();
}

// The lines of a field, each with its line end ("\r\n", "\n", or none at the end of a file).
std::vector<std::string_view> linesOf(std::string_view field) {
  std::vector<std::string_view> lines;
  while (!field.empty()) {
    const std::size_t end = field.find('\n');
    const std::size_t length = end == std::string_view::npos ? field.size() : end + 1;
    lines.push_back(field.substr(0, length));
    field.remove_prefix(length);
  }
  return lines;
}

std::string_view lineEndOf(std::string_view line) {
  if (line.ends_with("\r\n")) return line.substr(line.size() - 2);
  if (line.ends_with('\n')) return line.substr(line.size() - 1);
  return {};
}

// A Subject field made one line of its decoded text and as many empty lines as it had more.
std::string decodedField(std::string_view field) {
  const std::vector<std::string_view> lines = linesOf(field);
  const std::size_t colon = field.find(':');
  std::string_view folded = field.substr(colon + 1);
  folded.remove_suffix(lineEndOf(lines.back()).size());
  std::string made = std::string(field.substr(0, colon)) + ": " + transliterateToAscii(decodedText(folded));
  // A line end, a Ctrl-Z or a zero byte would end the line or the text where it stands.
  std::replace_if(made.begin(), made.end(), [](char c) { return static_cast<unsigned char>(c) < ' ' || c == '\x7f'; }, ' ');
  made.resize(std::min(made.size(), subjectLineBytes));
  for (std::string_view line : lines) made += lineEndOf(line);
  return made;
}

}  // namespace

void setUpMailDecoding() {
  static const bool ready = [] {
    g_mime_init();
    return true;
  }();
  (void)ready;
}

std::optional<std::string> mailFileText(DocumentBytes& bytes) {
  std::string start(static_cast<std::size_t>(std::min<std::uint64_t>(bytes.size(), mailTextBytes)), '\0');
  std::optional<std::size_t> got =
      bytes.readAt(0, std::span(reinterpret_cast<std::uint8_t*>(start.data()), start.size()));
  if (!got) return std::nullopt;
  start.resize(*got);
  const std::vector<MailField> fields = subjectFieldsToDecode(std::string_view(start).substr(0, fileChunkBytes));
  if (fields.empty()) return std::nullopt;
  std::string text;
  std::size_t at = 0;
  for (const MailField& field : fields) {
    text.append(start, at, field.begin - at);
    text += decodedField(std::string_view(start).substr(field.begin, field.end - field.begin));
    at = field.end;
  }
  text.append(start, at);
  text.resize(std::min(text.size(), mailTextBytes));
  return text;
}

}  // namespace kolp
