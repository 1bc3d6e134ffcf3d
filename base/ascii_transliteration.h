#pragma once
// The ASCII that a description taken from a UTF-8 text is made of: each character spelled in
// plain letters and signs that every printer prints, before the description is cleaned.

#include <string>
#include <string_view>

namespace kolp {

// The bytes of a UTF-8 text as ASCII, character by character: ASCII as it is; the blanks of
// Unicode (C1 controls and the no-break space included) and its line and paragraph
// separators a blank, the invisible ones (zero-width spaces, the byte-order mark) nothing; an
// accented Latin letter its plain letter, and the other Latin letters, the dashes, quotes and
// a few signs their usual ASCII spelling (æ ae, ß ss, — -, “ ", € EUR). Then, from the Unicode
// data: the format characters (soft hyphen, direction marks, joiners) and the combining marks
// (accents after a letter, variation selectors) nothing, a compatibility form the spelling of
// the characters it decomposes to (ﬁ fi, ｅ e, ½ 1/2); any other character a question mark, and
// so every stretch of bytes that makes no well-formed character, such as one cut short at the
// end.
std::string transliterateToAscii(std::string_view utf8);

}  // namespace kolp
