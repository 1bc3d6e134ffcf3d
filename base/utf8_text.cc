#include "base/utf8_text.h"

#include <cstdint>

namespace kolp {

namespace {

constexpr std::uint8_t ctrlZ = 26;

}  // namespace

Utf8Character firstUtf8Character(std::string_view bytes) {
  using Kind = Utf8Character::Kind;
  const auto lead = static_cast<std::uint8_t>(bytes[0]);
  if (lead < 0x80) return {Kind::valid, lead, 1};
  // The well-formed sequences: the lead byte tells the length and the range of the second
  // byte, which rules out overlong forms, the surrogates and code points above U+10FFFF; every
  // later byte is 80 to BF.
  std::size_t length = 0;
  char32_t codePoint = 0;
  std::uint8_t low = 0x80;
  std::uint8_t high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    codePoint = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    codePoint = lead & 0x0Fu;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    codePoint = lead & 0x07u;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return {Kind::invalid, 0, 1};
  }
  for (std::size_t i = 1; i < length; ++i) {
    if (i == bytes.size()) return {Kind::cut, 0, i};
    const auto next = static_cast<std::uint8_t>(bytes[i]);
    if (next < low || next > high) return {Kind::invalid, 0, i};
    low = 0x80;
    high = 0xBF;
    codePoint = codePoint << 6 | (next & 0x3Fu);
  }
  return {Kind::valid, codePoint, length};
}

bool isUtf8Text(std::string_view fileStart) {
  std::string_view window = fileStart.substr(0, fileChunkBytes);
  const std::size_t ctrlZAt = window.find(static_cast<char>(ctrlZ));
  // Only a window that the 4,096 bytes end may end inside a character.
  const bool endIsACut = ctrlZAt == std::string_view::npos && window.size() == fileChunkBytes;
  window = window.substr(0, ctrlZAt);
  // Without a byte above 127 there is no long character: most files are told by this one
  // pass over their bytes, which keeps no count of where it is.
  std::uint8_t allBits = 0;
  for (char byte : window) allBits |= static_cast<std::uint8_t>(byte);
  if (allBits < 0x80) return false;
  bool longCharacter = false;
  std::size_t at = 0;
  while (at < window.size()) {
    // Most bytes of a text are ASCII, each a character of its own.
    if (static_cast<std::uint8_t>(window[at]) < 0x80) {
      ++at;
      continue;
    }
    const Utf8Character c = firstUtf8Character(window.substr(at));
    if (c.kind == Utf8Character::Kind::invalid) return false;
    if (c.kind == Utf8Character::Kind::cut) return endIsACut && longCharacter;
    longCharacter = true;
    at += c.length;
  }
  return longCharacter;
}

}  // namespace kolp
