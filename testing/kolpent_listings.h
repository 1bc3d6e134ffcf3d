#pragma once
// DIRLIST as kolpent writes it, for the tests of kolpent and of the runs that read its
// listings.

#include <filesystem>
#include <string>
#include <vector>

namespace kolp {

// The lines of a DIRLIST without their CR LF, up to the Ctrl-Z (which the test expects as the
// last byte, and nothing after the last line but it).
std::vector<std::string> dirlistLines(const std::filesystem::path& dir);

// The lines the listing reader takes as naming a file: not empty, not beginning with a blank
// or a dot.
std::vector<std::string> namingLines(const std::vector<std::string>& lines);

// DIRLIST of the directory, as kolpent writes it and kolp puts it in place at the end of a
// complete pass.
void makeDirlist(const std::filesystem::path& dir);

}  // namespace kolp
