#pragma once
// A short file name made straight from its columns, for the tests of the file layers: the text
// fills the 11 columns from the left (8 name, 3 extension), blanks after it, and nothing is
// checked, so a test can give a host a name the parser would never make.

#include <algorithm>
#include <string_view>

#include "platform/host_files.h"

namespace kolp {

inline ShortFileName nameInColumns(std::string_view text) {
  ShortFileName name;
  std::copy_n(text.begin(), std::min(text.size(), name.columns.size()), name.columns.begin());
  return name;
}

}  // namespace kolp
