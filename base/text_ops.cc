/*
 * Implements the text operations over the one byte string that a Text holds, turning positions
 * that count from 1 into offsets from 0. Construction from bytes and assignment pass a length
 * check first, and appending tests the sum itself, so a Text stays within its maximum. The free
 * functions refuse bad arguments through raiseError before they change anything.
 */
#include "base/text_ops.h"

#include <algorithm>
#include <cstdlib>

#include "base/run_error.h"

namespace kolp {

namespace {
constexpr int illegalFunctionCall = 5;

// Hands its argument back so that the check can run inside the constructor's initializer, before
// any byte is copied.
std::string_view checkedLength(std::string_view bytes) {
  if (bytes.size() > static_cast<std::size_t>(Text::maxLength)) raiseError(illegalFunctionCall);
  return bytes;
}
}  // namespace

Text::Text(std::string_view bytes) : bytes_(checkedLength(bytes)) {}

void Text::assign(std::string_view bytes) { bytes_.assign(checkedLength(bytes)); }

Text& Text::operator+=(const Text& tail) {
  // Tested before appending, so a refused tail leaves the text as it was.
  if (length() + tail.length() > maxLength) raiseError(illegalFunctionCall);
  bytes_ += tail.bytes_;
  return *this;
}

Text operator+(const Text& head, const Text& tail) {
  Text joined = head;
  joined += tail;
  return joined;
}

Text leftOf(const Text& s, int n) {
  if (n < 0) raiseError(illegalFunctionCall);
  if (n >= s.length()) return s;
  return Text(std::string_view(s.bytes()).substr(0, n));
}

Text rightOf(const Text& s, int n) {
  if (n < 0) raiseError(illegalFunctionCall);
  if (n >= s.length()) return s;
  return Text(std::string_view(s.bytes()).substr(s.length() - n));
}

Text midOf(const Text& s, int p, int n) {
  if (p < 1) raiseError(illegalFunctionCall);
  if (p == 1) return leftOf(s, n);
  if (p > s.length()) return Text();
  // A negative count is refused here as at position 1; the program never passes one.
  if (n < 0) raiseError(illegalFunctionCall);
  return Text(std::string_view(s.bytes()).substr(p - 1, n));
}

void replaceAt(Text& v, int p, int n, const Text& t) {
  if (p < 1 || p > v.length() || n < 0) raiseError(illegalFunctionCall);
  // The smallest of the count, the room from p to the end and the length of t: for v "ABCDE", p 4,
  // n 9 and t "123" that is min(9, 2, 3) = 2, which gives "ABC12".
  int m = std::min({n, v.length() - p + 1, t.length()});
  if (m == 0) return;
  std::string bytes = v.bytes();
  bytes.replace(p - 1, m, t.bytes(), 0, m);
  v = Text(bytes);
}

int findText(const Text& s, const Text& t) {
  if (s.empty()) return 0;
  if (t.empty()) return 1;
  std::size_t at = s.bytes().find(t.bytes());
  return at == std::string::npos ? 0 : static_cast<int>(at) + 1;
}

int charCode(const Text& s) {
  if (s.empty()) raiseError(illegalFunctionCall);
  return s.code(1);
}

Text charOf(int c) {
  if (c < 0 || c > 255) raiseError(illegalFunctionCall);
  char byte = static_cast<char>(static_cast<unsigned char>(c));
  return Text(std::string_view(&byte, 1));
}

Text numberText(int i) {
  // Widened first, because the lowest int has no positive counterpart in an int.
  std::string digits = std::to_string(std::abs(static_cast<long long>(i)));
  return Text((i < 0 ? "-" : " ") + digits);
}

}  // namespace kolp
