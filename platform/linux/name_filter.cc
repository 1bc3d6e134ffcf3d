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
  return {static_cast<std::uint32_t>(hash), static_cast<std::uint32_t>(hash >> 32) | 1U};
}

}  // namespace

NameFilter::NameFilter() : words_(bits / 64) {}

void NameFilter::add(std::string_view name) {
  auto [first, step] = nameHashes(name);
  for (std::uint32_t i = 0; i < probes; ++i) {
    std::uint32_t bit = (first + i * step) % bits;
    words_[bit / 64] |= std::uint64_t{1} << (bit % 64);
  }
}

bool NameFilter::mayHold(std::string_view name) const {
  auto [first, step] = nameHashes(name);
  for (std::uint32_t i = 0; i < probes; ++i) {
    std::uint32_t bit = (first + i * step) % bits;
    if ((words_[bit / 64] & (std::uint64_t{1} << (bit % 64))) == 0) return false;
  }
  return true;
}

}  // namespace kolp
