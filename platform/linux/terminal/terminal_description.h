#pragma once
// What the terminal's type says of it, from the system's terminal descriptions (read through
// ncurses' libtinfo). The screen is drawn by moving the cursor, and a terminal that cannot
// (TERM=dumb, a printing terminal, an emulator described without a cursor address) would show
// the escape sequences as text; batch mode's progress line is rewritten in place with the
// erase to the end of the line where the terminal has it.

#include <functional>
#include <optional>
#include <string>

namespace kolp {

// The two abilities the program asks about.
struct TypeAbilities {
  bool movesCursor = false;      // a cursor address ("cup")
  bool erasesToLineEnd = false;  // a clear to the end of the line ("el")
};

// Looks a terminal type up: its abilities, or nothing when there is no description of it.
using TypeLookup = std::function<std::optional<TypeAbilities>(const std::string& type)>;

// The abilities of a type as the system's descriptions give them ($TERMINFO, ~/.terminfo,
// $TERMINFO_DIRS, the system's directories), or nothing when none describes it.
std::optional<TypeAbilities> describedAbilities(const std::string& type);

// Why a terminal of this type cannot show the screen, or nothing when it can: TERM unset or
// empty, "dumb", or a description that has no cursor address. A type with no description is
// taken to understand the ANSI sequences the screen is drawn with, as nearly every terminal of
// today does.
std::optional<std::string> terminalTypeProblem(const char* term, const TypeLookup& lookUp = describedAbilities);

// Whether a line on a terminal of this type may be rewritten with the ANSI erase to the end of
// the line: not with TERM unset, empty or "dumb" (an editor's shell buffer), nor for a
// description without it. A type with no description is trusted, as for the screen.
bool typeErasesToLineEnd(const char* term, const TypeLookup& lookUp = describedAbilities);

}  // namespace kolp
