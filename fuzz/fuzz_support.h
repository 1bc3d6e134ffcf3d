#pragma once
// What the fuzz targets share: a check that holds in every build, a small in-memory run-time
// (the same fakes the tests use), the page header of a catalog made on the fixed date, and
// the rule that cuts one fuzz input into several byte strings.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "testing/test_runtime.h"

namespace kolp::fuzz {

// Reports the broken invariant on stderr and aborts, so that libFuzzer keeps the input as a
// crash. Unlike assert it is never compiled away.
void require(bool holds, const char* invariant);

// Whether the bytes are well-formed UTF-8 from end to end.
bool wellFormed(std::string_view utf8);

// A run-time over an in-memory directory, a recorded screen, a keyboard without keys and the
// date 04-22-1988, with the fixed texts built as at the start of a run.
struct FuzzRuntime : TestRuntime {
  FuzzRuntime();
};

// The four header lines of catalog page `page` made on 04-22-1988, each with its CR LF.
std::string pageHeader(int page);

// The separator between the parts of one fuzz input.
inline constexpr std::string_view partSeparator = "@@@@";

// The parts of a fuzz input: the bytes between separators, in order (one part when the
// input holds no separator, an empty part between two separators that touch).
std::vector<std::string> splitParts(const std::uint8_t* data, std::size_t size);

}  // namespace kolp::fuzz
