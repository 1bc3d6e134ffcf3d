#include "platform/linux/name_filter.h"

#include <cstring>
#include <utility>

namespace kolp {

namespace {

// A multiplicative hash over the name taken eight bytes at a time (names are short: one or
// two words), split into the two halves that the probes are made of.
std::pair<std::uint32_t, std::uint32_t> nameHashes(std::string_view name) {
  constexpr std::uint64_t mix = 0x9E3779B97F4A7C15ULL;
  std::uint64_t hash = name.size() * mix;
  auto take = [&](std::uint64_t word) {
    hash = (hash ^ word) * mix;
    hash ^= hash >> 29;
  };
  if (name.size() >= 8) {
    std::size_t at = 0;
    for (; at + 8 < name.size(); at += 8) {
      std::uint64_t word;
      std::memcpy(&word, name.data() + at, 8);
      take(word);
    }
    // The last eight bytes, overlapping the word before when the length is not a multiple.
    std::uint64_t word;
    std::memcpy(&word, name.data() + name.size() - 8, 8);
    take(word);
  } else {
    std::uint64_t word = 0;
    for (std::size_t i = 0; i < name.size(); ++i) {
      word |= std::uint64_t{static_cast<std::uint8_t>(name[i])} << (8 * i);
    }
    take(word);
  }
  hash *= mix;
  hash ^= hash >> 32;
  return {static_cast<std::uint32_t>(hash), static_cast<std::uint32_t>(hash >> 32) ^
                                                static_cast<std::uint32_t>(hash * mix >> 17)};
}

}  // namespace

NameFilter::NameFilter() : words_(bits / 64) {}

// All the probes of a name fall into one line of 512 bits (one cache line), chosen by the
// first half of the hash; the second half gives the four bits inside it.
void NameFilter::add(std::string_view name) {
  auto [line, inside] = nameHashes(name);
  std::uint64_t* words = &words_[(line % lines) * wordsPerLine];
  for (std::uint32_t i = 0; i < probes; ++i, inside >>= 8) {
    std::uint32_t bit = (inside & 0xFF) + (i & 1) * 256;
    words[bit / 64] |= std::uint64_t{1} << (bit % 64);
  }
}

bool NameFilter::mayHold(std::string_view name) const {
  auto [line, inside] = nameHashes(name);
  const std::uint64_t* words = &words_[(line % lines) * wordsPerLine];
  for (std::uint32_t i = 0; i < probes; ++i, inside >>= 8) {
    std::uint32_t bit = (inside & 0xFF) + (i & 1) * 256;
    if ((words[bit / 64] & (std::uint64_t{1} << (bit % 64))) == 0) return false;
  }
  return true;
}

}  // namespace kolp
