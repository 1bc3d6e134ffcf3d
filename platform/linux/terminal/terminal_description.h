#pragma once
// What the terminal's type says of it: the screen is drawn by moving the cursor, and a
// terminal that cannot (TERM=dumb, a printing terminal, an emulator described without a
// cursor address) would show the escape sequences as text.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kolp {

// Whether the compiled terminal description (the bytes of a terminfo file) has a cursor
// address; nothing when the bytes are no such description.
std::optional<bool> descriptionMovesCursor(std::string_view description);

// The directories searched for the description of a terminal type, in order: $TERMINFO,
// ~/.terminfo, the entries of $TERMINFO_DIRS (an empty entry standing for the system's
// directories), then /etc/terminfo, /lib/terminfo and /usr/share/terminfo.
std::vector<std::string> descriptionDirectories();

// Why a terminal of this type cannot show the screen, or nothing when it can: TERM unset
// or empty, "dumb", or a description found that has no cursor address. A type with no
// description in the directories is taken to understand the ANSI sequences the screen is
// drawn with, as nearly every terminal of today does.
std::optional<std::string> terminalTypeProblem(const char* term, const std::vector<std::string>& directories);

}  // namespace kolp
