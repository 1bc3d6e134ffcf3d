#pragma once
// The catalog of a run on the in-memory fakes: a directory of files, a recorded screen, a
// keyboard with no keys and the date 04-22-1988, the run's fixed texts in its state; the
// page header and the listing lines the tests write and expect.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "testing/test_runtime.h"

namespace kolp {

// The four header lines of a page of a catalog made on 04-22-1988.
std::string pageHeader(int page);
// The form-feed line that comes before every page after the first.
inline const std::string formFeedLine = "\x0c\r\n";

// A listing line for a file entry: name and extension in their columns, then size, date, time.
std::string fileEntry(const std::string& name, const std::string& extension);

// A listing as stored with LF line ends, in the CR LF form the directory command writes.
std::string withCrLf(const std::string& lfText);

// The run's state as the start of a run leaves it: the title, and the page header's stem with
// the date, 04-22-1988.
class CatalogHarness : public TestRuntime {
 public:
  CatalogHarness();

  // The catalog as written and closed: its lines, the Ctrl-Z, Ctrl-Z bytes to whole blocks.
  ::testing::AssertionResult catalogIs(const std::string& lines) const;
  std::string row(int number) const { return rowText(console.frame(), number); }
};

// A screen row holding a text from a column on, blanks elsewhere.
std::string screenRow(int column, const std::string& text);

}  // namespace kolp
