#pragma once
// What the fuzz targets share: a check that holds in every build, the checks of what a
// document reads as, a small in-memory run-time (the same fakes the tests use), the page header
// of a catalog made on the fixed date, and the rule that cuts one fuzz input into several byte
// strings.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/linux/formats/document_reader.h"
#include "testing/test_runtime.h"

namespace kolp::fuzz {

// Reports the broken invariant on stderr and aborts, so that libFuzzer keeps the input as a
// crash. Unlike assert it is never compiled away.
void require(bool holds, const char* invariant);

// Whether the bytes are well-formed UTF-8 from end to end.
bool wellFormed(std::string_view utf8);

// Checks what a file reads as: a UTF-8 byte-order mark and then well-formed UTF-8, properties
// well-formed and at most 1,024 bytes each; a document's text (`lines`: not a UTF-16 text,
// which has no properties) holds at most twenty lines, each ended by a line feed or filling
// 255 bytes, and no CR.
void checkConvertedText(const ConvertedText& text, bool lines);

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
