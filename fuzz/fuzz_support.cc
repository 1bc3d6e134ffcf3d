#include "fuzz/fuzz_support.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/utf8_text.h"
#include "driver/fixed_texts.h"

namespace kolp::fuzz {

void require(bool holds, const char* invariant) {
  if (holds) return;
  std::fprintf(stderr, "invariant broken: %s\n", invariant);
  std::abort();
}

bool wellFormed(std::string_view utf8) {
  while (!utf8.empty()) {
    const Utf8Character c = firstUtf8Character(utf8);
    if (c.kind != Utf8Character::Kind::valid) return false;
    utf8.remove_prefix(c.length);
  }
  return true;
}

FuzzRuntime::FuzzRuntime() {
  console.prepare();
  buildFixedTexts(state, rt);
}

std::string pageHeader(int page) {
  return " \r\n \r\n   FILE IDENTIFICATION LIST / IN FILE ORDER, As of 04-22-1988      Page " +
         numberText(page).bytes() + "\r\n \r\n";
}

std::vector<std::string> splitParts(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> parts;
  const char* rest = reinterpret_cast<const char*>(data);
  std::size_t left = size;
  for (;;) {
    // memmem rather than a string search: libFuzzer watches its arguments and learns the
    // separator from them.
    const void* found = memmem(rest, left, partSeparator.data(), partSeparator.size());
    if (found == nullptr) {
      parts.emplace_back(rest, left);
      return parts;
    }
    std::size_t length = static_cast<std::size_t>(static_cast<const char*>(found) - rest);
    parts.emplace_back(rest, length);
    rest += length + partSeparator.size();
    left -= length + partSeparator.size();
  }
}

}  // namespace kolp::fuzz
