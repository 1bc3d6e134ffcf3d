#pragma once
// An e-mail saved as a file reads as it always has, line by line, but for its header's Subject:
// unfolded and decoded from RFC 2047's encoded words by GMime, so that
// "Subject: =?UTF-8?Q?R=C3=A9union_du_comit=C3=A9?=" reads as "Subject: Reunion du comite".

#include <optional>
#include <string>

#include "platform/linux/formats/document_bytes.h"

namespace kolp {

// What the file of an e-mail reads as: its first mailTextBytes, with each Subject field that
// subjectFieldsToDecode (mail_header.h) names in its first chunk made anew. The field's name as
// written, a colon, a blank and its text, unfolded, decoded to UTF-8 and spelled in ASCII as a
// UTF-8 text's description is (base/ascii_transliteration.h), control characters as blanks,
// cut to 254 bytes, is its first line, with that line's end; each line it was folded onto is
// an empty line, so every line after it keeps its number. Nothing when the file has no such
// field, and then it reads as its own bytes. At most mailTextBytes: a Subject made longer than
// it was written pushes the last bytes out.
std::optional<std::string> mailFileText(DocumentBytes& bytes);

// Makes GMime ready, once in a process; mailFileText does so at its first use.
void setUpMailDecoding();

}  // namespace kolp
