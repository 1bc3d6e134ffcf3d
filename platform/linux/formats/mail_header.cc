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

// What the header's lines have shown so far.
class HeaderScan {
 public:
  explicit HeaderScan(std::string_view start) : start_(start) {}

  // Whether the bytes of a line (its end aside) may stand in a header.
  bool fits(std::string_view line) {
    for (char byte : line) {
      const auto c = static_cast<unsigned char>(byte);
      if ((c < ' ' && c != '\t') || c == 0x7f) return false;
      if (c > 0x7f && !utf8()) return false;
    }
    return true;
  }

  // A field begins on this line.
  void field(std::string_view name) {
    from_ = from_ || sameLetters(name, "From");
    date_ = date_ || sameLetters(name, "Date");
    for (std::string_view written : {"Return-Path", "Received", "Message-ID", "MIME-Version"}) {
      mailSystem_ = mailSystem_ || sameLetters(name, written);
    }
  }

  bool fromAMailSystem() const { return mailSystem_ || (from_ && date_); }

 private:
  bool utf8() {
    if (!utf8Told_) {
      utf8_ = isUtf8Text(start_);
      utf8Told_ = true;
    }
    return utf8_;
  }

  std::string_view start_;
  bool utf8Told_ = false;  // at the first byte above 127
  bool utf8_ = false;
  bool from_ = false;
  bool date_ = false;
  bool mailSystem_ = false;
};

bool needsDecoding(std::string_view start, const MailField& field) {
  return field.lines > 1 || start.substr(field.begin, field.end - field.begin).find("=?") != std::string_view::npos;
}

}  // namespace

std::vector<MailField> subjectFieldsToDecode(std::string_view start) {
  HeaderScan scan(start);
  // A shorter start is all of the file: a field on its last line is whole too.
  const bool allOfTheFile = start.size() < fileChunkBytes;
  std::size_t at = 0;
  if (start.starts_with("From ")) {
    const std::size_t end = start.find('\n');
    if (end == std::string_view::npos || !scan.fits(start.substr(0, end))) return {};
    at = end + 1;
  }
  std::vector<MailField> subjects;
  std::optional<MailField> subject;  // the Subject field being read
  bool inField = false;
  auto fieldEnds = [&](std::size_t end) {
    if (subject) {
      subject->end = end;
      if (needsDecoding(start, *subject)) subjects.push_back(*subject);
      subject.reset();
    }
  };
  while (at < start.size()) {
    const std::size_t lineFeed = start.find('\n', at);
    const bool whole = lineFeed != std::string_view::npos;
    std::string_view line = start.substr(at, (whole ? lineFeed : start.size()) - at);
    if (whole && line.ends_with('\r')) line.remove_suffix(1);
    const std::size_t next = whole ? lineFeed + 1 : start.size();
    if (!scan.fits(line)) return {};
    if (line.empty()) {
      if (!inField) return {};
      fieldEnds(at);  // the empty line ends the header
      return scan.fromAMailSystem() ? subjects : std::vector<MailField>{};
    }
    if (line[0] == ' ' || line[0] == '\t') {
      if (!inField) return {};
      if (subject) ++subject->lines;
    } else if (const std::size_t name = fieldNameLength(line); name > 0) {
      fieldEnds(at);
      scan.field(line.substr(0, name));
      inField = true;
      if (sameLetters(line.substr(0, name), "Subject")) subject = MailField{at, 0, 1};
    } else if (whole || allOfTheFile) {
      return {};
    }
    // A line that the end of the chunk cuts is looked at only as far as it goes: a field on
    // it is not seen whole.
    if (!whole && !allOfTheFile) subject.reset();
    at = next;
  }
  // The start ends inside the header: its last field is whole only at the end of the file.
  if (allOfTheFile) fieldEnds(at);
  return inField && scan.fromAMailSystem() ? subjects : std::vector<MailField>{};
}

}  // namespace kolp
