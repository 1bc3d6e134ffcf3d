#pragma once
// The values that live for the whole run or pass from one step to another. Every number
// starts at 0 and every text empty.

#include <array>
#include <cstdint>

#include "base/text_ops.h"

namespace kolp {

struct ProgramState {
  Text titleText;                     // the title shown on screen
  Text headerStem;                    // the page-header text up to and including the date
  std::array<Text, 3> creditLines{};  // shown under the closing message
  Text colorAnswer;                   // empty until asked, then "YES" or "NO"
  Text docAnswer;                     // the documentation answer as typed
  float linesProcessed = 0;           // listing lines counted and shown
  // The two counts that grow with the size of a directory are kept in 32 bits: a 16-bit count
  // would turn negative after 32767 entries or pages, and a large directory reaches that.
  std::int32_t filesIndexed = 0;      // catalog entries written
  std::int32_t pageNumber = 0;        // the catalog page being written
  std::int16_t pageLineCount = 0;     // lines written on the current catalog page
  // Set when the index pass has read the whole listing and understood none of its lines: it
  // held lines the directory command never writes, no entry as it writes them (Windows' dir
  // or ls -l output, say), and the catalog is empty. The closing screen and the host say so.
  bool noListingLineUnderstood = false;
};

}  // namespace kolp
