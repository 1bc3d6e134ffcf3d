#pragma once
// Whether a document's title property is no title but the name of a file on a PC: word
// processors of DOS and Windows filled the title in with the file's path (c:\daten\brief.doc)
// when the author gave none.

#include <string_view>

namespace kolp {

// True for a drive letter, a colon and a backslash or slash (c:\...), or a network path
// (\\server\...), after any blanks.
bool isFilePathTitle(std::string_view title);

}  // namespace kolp
