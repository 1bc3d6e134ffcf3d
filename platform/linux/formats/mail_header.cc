#include "platform/linux/formats/mail_header.h"

#include <algorithm>
#include <optional>

#include "base/file_chunk.h"
#include "base/utf8_text.h"

namespace kolp {

namespace {

bool sameLetters(std::string_view a, std::string_view b) {
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

// The length of the field name that a line begins with, a colon right after it; 0 when it
// begins with none. A name is printable ASCII but the colon.
std::size_t fieldNameLength(std::string_view line) {
  std::size_t n = 0;
  while (n < line.size() && line[n] > ' ' && line[n] < '\x7f' && line[n] != ':') ++n;
  return n > 0 && n < line.size() && line[n] == ':' ? n : 0;
}

// One line of the start: its text without its line end, where the next begins, and whether
// its line end is there (the end of the start may cut it).
struct HeaderLine {
  std::string_view text;
  std::size_t next = 0;
  bool whole = false;
};

HeaderLine lineAt(std::string_view start, std::size_t at) {
  const std::size_t lineFeed = start.find('\n', at);
  if (lineFeed == std::string_view::npos) return {start.substr(at), start.size(), false};
  std::string_view text = start.substr(at, lineFeed - at);
  if (text.ends_with('\r')) text.remove_suffix(1);
  return {text, lineFeed + 1, true};
}

// Whether a line's bytes may stand in a header, so far as control bytes go: none but the tab.
bool noControlBytes(std::string_view line) {
  return std::none_of(line.begin(), line.end(), [](char c) { return (c >= 0 && c < ' ' && c != '\t') || c == '\x7f'; });
}

// The fields of a header, line by line, and the Subject fields among them to decode.
class HeaderFields {
 public:
  explicit HeaderFields(std::string_view start) : start_(start) {}

  // A field named `name` begins at `at`.
  void begins(std::string_view name, std::size_t at) {
    ends(at);
    from_ = from_ || sameLetters(name, "From");
    date_ = date_ || sameLetters(name, "Date");
    for (std::string_view written : {"Return-Path", "Received", "Message-ID", "MIME-Version"}) {
      mailSystem_ = mailSystem_ || sameLetters(name, written);
    }
    if (sameLetters(name, "Subject")) subject_ = MailField{at, 0, 1};
    any_ = true;
  }
  // The field goes on, folded onto the next line.
  void folded() {
    if (subject_) ++subject_->lines;
  }
  // The field being read ends where the next line begins, at `at`.
  void ends(std::size_t at) {
    if (!subject_) return;
    subject_->end = at;
    const std::string_view field = start_.substr(subject_->begin, at - subject_->begin);
    if (subject_->lines > 1 || field.find("=?") != std::string_view::npos) subjects_.push_back(*subject_);
    subject_.reset();
  }
  // The field being read is cut by the end of the chunk: it is not seen whole.
  void cut() { subject_.reset(); }
  bool any() const { return any_; }

  // The Subject fields to decode, when the fields, which end at `end`, are those of an
  // e-mail. Bytes above 127 stand only in a UTF-8 text, which is told from all of the start
  // once it matters: most headers hold none, and most that do need nothing decoded.
  std::vector<MailField> toDecode(std::size_t end) const {
    if (subjects_.empty() || !(mailSystem_ || (from_ && date_))) return {};
    const std::string_view header = start_.substr(0, end);
    const bool highBytes = std::any_of(header.begin(), header.end(), [](char c) { return static_cast<unsigned char>(c) > 0x7f; });
    return highBytes && !isUtf8Text(start_) ? std::vector<MailField>{} : subjects_;
  }

 private:
  std::string_view start_;
  std::vector<MailField> subjects_;
  std::optional<MailField> subject_;  // the Subject field being read
  bool any_ = false;
  bool from_ = false;
  bool date_ = false;
  bool mailSystem_ = false;
};

}  // namespace

std::vector<MailField> subjectFieldsToDecode(std::string_view start) {
  HeaderFields fields(start);
  // A shorter start is all of the file: a field on its last line is whole too.
  const bool allOfTheFile = start.size() < fileChunkBytes;
  std::size_t at = 0;
  if (start.starts_with("From ")) {
    const HeaderLine line = lineAt(start, 0);
    if (!line.whole || !noControlBytes(line.text)) return {};
    at = line.next;
  }
  while (at < start.size()) {
    const HeaderLine line = lineAt(start, at);
    const bool whole = line.whole || allOfTheFile;
    if (!noControlBytes(line.text)) return {};
    if (line.text.empty()) {
      if (!fields.any()) return {};
      fields.ends(at);  // the empty line ends the header
      return fields.toDecode(at);
    }
    if (line.text[0] == ' ' || line.text[0] == '\t') {
      if (!fields.any()) return {};
      fields.folded();
    } else if (const std::size_t name = fieldNameLength(line.text); name > 0) {
      fields.begins(line.text.substr(0, name), at);
    } else if (whole) {
      return {};
    }
    // A line that the end of the chunk cuts is looked at only as far as it goes.
    if (!whole) fields.cut();
    at = line.next;
  }
  // The start ends inside the header: its last field is whole only at the end of the file.
  if (allOfTheFile) fields.ends(at);
  return fields.toDecode(at);
}

}  // namespace kolp
