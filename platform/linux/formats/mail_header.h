#pragma once
// The header of an e-mail saved as a file (RFC 5322): the fields at its start, each a name, a
// colon and its text, a field's text folded onto the lines after it that begin with a blank
// or a tab, up to the first empty line. Told by the program's own reading of the file's first
// chunk, with no library, so that a text file costs no more than a look at its first lines.

#include <cstddef>
#include <string_view>
#include <vector>

namespace kolp {

// One field of the header: where its bytes lie in the file, from its name to the end of its
// last line, that line's end included; its lines, the first and those folded onto.
struct MailField {
  std::size_t begin = 0;
  std::size_t end = 0;
  int lines = 0;
};

// The Subject fields to decode in the header that `start` (a file's first chunk, or all of a
// shorter file) begins with: those whose text is folded or holds the start of an encoded word
// ("=?", RFC 2047), each seen whole within `start`. None when `start` begins no e-mail, as it
// does when:
// - its first line is a field, or the "From " line that a Unix mailbox puts before a message
//   and a field after it;
// - every line up to the first empty line, or up to the end of `start`, is a field or folded
//   onto one: a name of printable ASCII and a colon, or a blank or a tab first;
// - the lines end in a line feed or CR LF and hold no other control byte than the tab, and no
//   byte above 127 unless `start` is a UTF-8 text (base/utf8_text.h): so a PC file, with
//   WordStar's high bits, soft line ends or CR CR LF, never is one;
// - and the fields include those a mail system writes: both From: and Date: (which every
//   message has), or Return-Path:, Received:, Message-ID: or MIME-Version:. A memo's To:,
//   From: and Subject: lines do not make it an e-mail.
std::vector<MailField> subjectFieldsToDecode(std::string_view start);

}  // namespace kolp
