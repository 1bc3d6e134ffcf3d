#pragma once
// UTF-8, the encoding of text files written on Linux: the characters of its bytes, and whether
// a file is such a text or a PC text file whose bytes above 127 are WordStar's high bits and
// PC characters.

#include <cstddef>
#include <string_view>

#include "base/file_chunk.h"

namespace kolp {

// The first character of some bytes (at least one), as UTF-8 reads it.
struct Utf8Character {
  enum class Kind {
    valid,    // a whole, well-formed character
    invalid,  // bytes that begin no well-formed character
    cut,      // the bytes end inside a character that is well formed so far
  };
  Kind kind = Kind::invalid;
  char32_t codePoint = 0;  // for a valid character; 0 otherwise
  // The bytes it takes: a valid character's own; otherwise the bytes that begin a character
  // before the first that cannot go on with it, at least one. So a character cut short
  // takes all its bytes at once, and a stray byte takes itself.
  std::size_t length = 1;
};

Utf8Character firstUtf8Character(std::string_view bytes);

// Whether a file is a UTF-8 text, given its bytes from the start (all of them, or at least
// the first 4,096): its first 4,096 bytes before any Ctrl-Z are well-formed UTF-8 and hold at
// least one character of two bytes or more. A character that the 4,096th byte cuts is no
// fault; one cut by the end of the file or by its Ctrl-Z is. Zero bytes, as in the padding
// of a last block, are plain characters.
bool isUtf8Text(std::string_view fileStart);

}  // namespace kolp
