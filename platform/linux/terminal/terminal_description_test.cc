#include "platform/linux/terminal/terminal_description.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "testing/temp_directory.h"

namespace kolp {
namespace {

namespace fs = std::filesystem;

// Descriptions made up for the rules: a type that moves its cursor, a printing terminal, one
// that moves its cursor but cannot erase a line's end.
std::optional<TypeAbilities> madeUp(const std::string& type) {
  static const std::map<std::string, TypeAbilities> known = {
      {"pane", {true, true}}, {"printing", {false, false}}, {"plain-lines", {true, false}}};
  auto found = known.find(type);
  if (found == known.end()) return std::nullopt;
  return found->second;
}

TEST(TerminalDescription, RefusesTypesThatCannotMoveTheCursorAndTrustsUnknownOnes) {
  const std::string needs = "needs a terminal that can move its cursor ";
  struct Case {
    const char* term;
    std::optional<std::string> problem;
    bool erases;
  };
  const Case cases[] = {
      {nullptr, needs + "(TERM is not set)", false},
      {"", needs + "(TERM is not set)", false},
      {"dumb", needs + "(TERM=dumb)", false},
      {"printing", needs + "(TERM=printing)", false},
      {"pane", std::nullopt, true},
      {"plain-lines", std::nullopt, false},
      {"unheard-of", std::nullopt, true},
  };
  for (const Case& c : cases) {
    std::string name = c.term ? c.term : "(unset)";
    EXPECT_EQ(terminalTypeProblem(c.term, madeUp), c.problem) << name;
    EXPECT_EQ(typeErasesToLineEnd(c.term, madeUp), c.erases) << name;
  }
}

// The system's own descriptions, through libtinfo: ncurses-base, which every Debian system
// has, describes xterm and dumb.
TEST(TerminalDescription, ReadsTheSystemsDescriptions) {
  std::optional<TypeAbilities> xterm = describedAbilities("xterm");
  ASSERT_TRUE(xterm.has_value());
  EXPECT_TRUE(xterm->movesCursor);
  EXPECT_TRUE(xterm->erasesToLineEnd);
  std::optional<TypeAbilities> dumb = describedAbilities("dumb");
  ASSERT_TRUE(dumb.has_value());
  EXPECT_FALSE(dumb->movesCursor);
  EXPECT_FALSE(dumb->erasesToLineEnd);
  EXPECT_EQ(describedAbilities("kolp-unheard-of"), std::nullopt);
  EXPECT_EQ(describedAbilities("../d/dumb"), std::nullopt) << "a path is no type";
  EXPECT_EQ(terminalTypeProblem("xterm"), std::nullopt);
  EXPECT_EQ(terminalTypeProblem("kolp-unheard-of"), std::nullopt);
}

// A description of the user's own, compiled by tic into the directory that $TERMINFO names,
// is found there: a printing terminal without a cursor address is refused by its name.
TEST(TerminalDescription, FindsADescriptionInTheUsersOwnDirectory) {
  TempDirectory temp{"kolp-terminfo"};
  const fs::path source = temp.path() / "printing.src";
  writeFile(source, "kolp-printing|a printing terminal made up for the test,\n\tcols#80, bel=^G, cr=\\r, cud1=\\n,\n");
  const std::string compile = "tic -o '" + temp.path().string() + "' '" + source.string() + "'";
  ASSERT_EQ(std::system(compile.c_str()), 0) << compile;
  const char* saved = std::getenv("TERMINFO");
  const std::string restore = saved ? saved : "";
  setenv("TERMINFO", temp.path().c_str(), 1);
  EXPECT_EQ(terminalTypeProblem("kolp-printing"), "needs a terminal that can move its cursor (TERM=kolp-printing)");
  EXPECT_FALSE(typeErasesToLineEnd("kolp-printing"));
  if (saved) setenv("TERMINFO", restore.c_str(), 1); else unsetenv("TERMINFO");
}

}  // namespace
}  // namespace kolp
