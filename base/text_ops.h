#pragma once
// Texts: sequences of 8-bit PC character codes, 0 to 32767 long, compared code for code.
// Positions count from 1. Counts, positions and codes are the program's 16-bit integers.
// RunError 5 "Illegal function call" is raised exactly where the rules below say.

#include <cstdint>
#include <string>
#include <string_view>

namespace kolp {

class Text {
 public:
  static constexpr int maxLength = 32767;

  Text() = default;
  Text(const char* bytes) : Text(std::string_view(bytes)) {}  // NOLINT: literals read as texts
  // A text of these bytes; raises 5 when there are more than 32767 of them.
  explicit Text(std::string_view bytes);

  int length() const { return static_cast<int>(bytes_.size()); }
  bool empty() const { return bytes_.empty(); }
  // The code at a position from 1 to length().
  std::uint8_t code(int position) const { return static_cast<std::uint8_t>(bytes_[position - 1]); }
  const std::string& bytes() const { return bytes_; }

  bool operator==(const Text&) const = default;
  // Concatenation; raises 5 when the result would be longer than 32767.
  Text& operator+=(const Text& tail);
  // These bytes in place of the text's, in the room it has: a text read into again and
  // again (the lines of a file) is given its room once. Raises 5 as the constructor does.
  void assign(std::string_view bytes);

 private:
  std::string bytes_;
};

Text operator+(const Text& head, const Text& tail);

// The most characters a line read from a text file holds: the read of a longer one stops
// there, and the rest of it is the next line read (a line end right after the cut ends an
// empty line).
constexpr int maxLineLength = 255;

// The first n characters of s (s whole when n >= its length); n < 0 raises 5.
Text leftOf(const Text& s, int n);
// The last n characters of s (s whole when n >= its length); n < 0 raises 5.
Text rightOf(const Text& s, int n);
// Up to n characters of s from position p on. p < 1 raises 5; p = 1 is leftOf(s, n);
// p beyond the end gives the empty text without looking at n. A negative n with p from 2 to
// the length raises 5 as well, as leftOf does.
Text midOf(const Text& s, int p, int n);
// Overwrites characters of v from position p on with up to n characters of t; v keeps its
// length. p < 1, p > length of v, or n < 0 raises 5 and leaves v unchanged.
void replaceAt(Text& v, int p, int n, const Text& t);
// The first position at which t occurs in s, or 0. An empty s gives 0, an empty t in a
// non-empty s gives 1.
int findText(const Text& s, const Text& t);
// The code of the first character of s; an empty s raises 5.
int charCode(const Text& s);
// The one-character text of code c; c outside 0 to 255 raises 5.
Text charOf(int c);
// The decimal text of i with its sign position: a blank or "-", then the digits.
Text numberText(int i);

}  // namespace kolp
