#include "platform/linux/terminal/terminal_description.h"

#include <term.h>
#include <unistd.h>

#include <string_view>

namespace kolp {
namespace {

// A string capability that the description has: tigetstr gives a null pointer for one that is
// absent or cancelled, and (char*)-1 for a name that is no string capability.
bool hasString(const char* name) {
  const char* value = tigetstr(name);
  return value != nullptr && value != reinterpret_cast<const char*>(-1);
}

bool isUnset(const char* term) { return term == nullptr || *term == '\0'; }

bool isDumb(const char* term) { return std::string_view(term) == "dumb"; }

}  // namespace

std::optional<TypeAbilities> describedAbilities(const std::string& type) {
  // With a place for the error, setupterm reports a type it cannot find instead of ending the
  // process; a type that would be a path (holding "/", or "." or "..") it never looks up.
  int error = 0;
  if (setupterm(type.c_str(), STDOUT_FILENO, &error) != 0) return std::nullopt;
  TypeAbilities abilities{hasString("cup"), hasString("el")};
  del_curterm(cur_term);
  return abilities;
}

std::optional<std::string> terminalTypeProblem(const char* term, const TypeLookup& lookUp) {
  const std::string needs = "needs a terminal that can move its cursor ";
  if (isUnset(term)) return needs + "(TERM is not set)";
  if (isDumb(term)) return needs + "(TERM=dumb)";
  std::optional<TypeAbilities> abilities = lookUp(term);
  if (!abilities || abilities->movesCursor) return std::nullopt;
  return needs + "(TERM=" + term + ")";
}

bool typeErasesToLineEnd(const char* term, const TypeLookup& lookUp) {
  if (isUnset(term) || isDumb(term)) return false;
  std::optional<TypeAbilities> abilities = lookUp(term);
  return !abilities || abilities->erasesToLineEnd;
}

}  // namespace kolp
