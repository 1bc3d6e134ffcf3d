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

// A short file name as the program's own parse gives it for a plain name, a drive letter and
// a colon before it or not ("B:MEMO.TXT"), or a device ("LPT1:"): for the tests of the file
// layers, which stand below the program's parse. The name part fills the first 8 columns and
// the part after its dot the last 3, letter case as given.
inline ShortFileName dosName(std::string_view text) {
  ShortFileName name;
  if (text == "LPT1:") {
    name.device = ShortFileName::Device::lpt1;
    return name;
  }
  if (text.size() >= 2 && text[1] == ':') {
    name.drive = (text[0] & ~0x20) - 'A' + 1;
    text.remove_prefix(2);
  }
  const std::size_t dot = std::min(text.find('.'), text.size());
  std::copy_n(text.begin(), std::min<std::size_t>(dot, 8), name.columns.begin());
  if (dot < text.size()) {
    const std::string_view extension = text.substr(dot + 1, 3);
    std::copy(extension.begin(), extension.end(), name.columns.begin() + 8);
  }
  return name;
}

}  // namespace kolp
