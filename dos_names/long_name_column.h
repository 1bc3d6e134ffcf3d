#pragma once
// The long name on a line of DIRLIST. kolpent writes, on the line of each entry listed under
// an alias, the host's own name of the entry after the time, as later DOS versions' directory
// command shows it, in a fixed column:
//
//   QUARTE~1 TXT     5382   1-11-24  12:15a Quarterly report.final.txt
//   column 1 ^                    column 41 ^
//
// The program reads a long name only in exactly that form: columns 13 to 39 a size of up to
// eight digits (or <DIR>), the date and the time in the columns of the directory command,
// column 40 a blank, and from column 41 to the end of the line a name of which the alias in
// columns 1 to 12 is one (its basis, "~" and a number, its extension). A listing made by DOS,
// or a line written by hand with other text after the time, reads as it always has.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace kolp {

inline constexpr std::size_t longNameColumn = 41;

// The longest line the program reads as one line: a line of 255 characters or more is cut
// there, and what follows arrives as a line of its own. So a long name is at most 214 bytes;
// a longer one is left off, and so is one holding a control character (a line end, a tab,
// the Ctrl-Z), which could split or end the line.
inline constexpr std::size_t longestWholeLine = 254;

// Adds the host name at the long name's column of an entry's line as the directory command
// prints it, when the line is in the form above and the name can be shown whole; otherwise
// leaves the line as it is.
void addLongName(std::string& entryLine, std::string_view hostName);

// The long name a listing line carries in the form above, or nothing.
std::optional<std::string_view> longNameOnLine(std::string_view line);

}  // namespace kolp
