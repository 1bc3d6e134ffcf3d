#pragma once
// A text with a number after it, for the names and lines tests make by the hundred.

#include <string>

namespace kolp {

// Made by appending: g++ 12 at -O3 takes a literal put before a number's text for an
// overlapping copy, a false -Wrestrict.
inline std::string numbered(const char* text, long number) {
  std::string made = text;
  made += std::to_string(number);
  return made;
}

}  // namespace kolp
