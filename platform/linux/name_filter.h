#pragma once
// The names a scan of a directory met, kept in a fixed room whatever their number, so that a
// large directory costs no more memory than a small one. It may answer "maybe" for a name
// that is not there (about one in a hundred at 100,000 names, more beyond), never "no" for
// one that is.

#include <cstdint>
#include <string_view>
#include <vector>

namespace kolp {

class NameFilter {
 public:
  NameFilter();
  void add(std::string_view name);
  bool mayHold(std::string_view name) const;

 private:
  static constexpr std::uint32_t bits = 1U << 20;  // 128 KiB
  static constexpr std::uint32_t wordsPerLine = 8;
  static constexpr std::uint32_t lines = bits / (64 * wordsPerLine);
  static constexpr std::uint32_t probes = 4;
  std::vector<std::uint64_t> words_;
};

}  // namespace kolp
