#include "platform/linux/name_filter.h"

#include <utility>

namespace kolp {

namespace {

// FNV-1a over the name, split into the two halves that the probes are made of.
std::pair<std::uint32_t, std::uint32_t> nameHashes(std::string_view name) {
  std::uint64_t hash = 14695981039346656037ULL;
  for (char c : name) {
    hash ^= static_cast<std::uint8_t>(c);
    hash *= 1099511628211ULL;
  }
  return {static_cast<std::uint32_t>(hash), static_cast<std::uint32_t>(hash >> 32)};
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
