#pragma once
// The lines of a document's text as the reader process serves it, after its UTF-8
// byte-order mark: each ends with a line feed, or where it fills the 255 bytes of a line read
// (such a line is served without one).

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace kolp {

inline std::vector<std::string> documentLines(std::string_view bytes) {
  constexpr std::size_t lineBytes = 255;
  std::vector<std::string> lines;
  std::string_view rest = bytes.substr(std::min<std::size_t>(3, bytes.size()));
  while (!rest.empty()) {
    const std::size_t end = std::min(rest.find('\n'), lineBytes);
    lines.emplace_back(rest.substr(0, end));
    rest.remove_prefix(std::min(rest.size(), end == lineBytes ? end : end + 1));
  }
  return lines;
}

}  // namespace kolp
