#pragma once
// A document's title that some word processors fill in by themselves with the name of the
// file (c:\daten\briefe\x.doc, \\server\letters\x.doc): it describes nothing, so it is no title.

#include <string_view>

namespace kolp {

// Whether the text, after its leading blanks, is a DOS or Windows path: a drive letter, a
// colon and a backslash or slash, or the two backslashes of a network path.
bool isFilePath(std::string_view text);

}  // namespace kolp
