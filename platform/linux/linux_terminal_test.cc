/*
 * Checks two decisions made about the terminal: whether it is usable, from values passed in, and
 * whether the locale is UTF-8, from the process environment, which that test restores.
 */
#include "platform/linux/linux_terminal.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace kolp {
namespace {

// The limits are inclusive: 80 x 25 passes, one column or row less does not. An unknown size is
// reported as 0 x 0, and not being a terminal outranks the size.
TEST(LinuxTerminal, NamesWhatTheTerminalLacks) {
  struct Case {
    bool terminals;
    std::optional<WindowSize> size;
    std::optional<std::string> problem;
  };
  const Case cases[] = {
      {true, WindowSize{80, 25}, std::nullopt},
      {true, WindowSize{132, 50}, std::nullopt},
      {true, WindowSize{79, 25},
       "kolp: needs a terminal of at least 80 columns and 25 rows (this one is 79 x 25)"},
      {true, WindowSize{80, 24},
       "kolp: needs a terminal of at least 80 columns and 25 rows (this one is 80 x 24)"},
      {true, std::nullopt,
       "kolp: needs a terminal of at least 80 columns and 25 rows (this one is 0 x 0)"},
      {false, WindowSize{80, 25}, "kolp: standard input and output must be a terminal"},
      {false, std::nullopt, "kolp: standard input and output must be a terminal"},
  };
  for (const Case& c : cases) EXPECT_EQ(terminalProblem(c.terminals, c.size), c.problem);
}

TEST(LinuxTerminal, TellsAUtf8LocaleFromOthers) {
  const char* saved = std::getenv("LC_ALL");
  std::string restore = saved ? saved : "";
  // LC_ALL overrides the other locale variables, so their values cannot affect the result.
  setenv("LC_ALL", "C.UTF-8", 1);
  EXPECT_TRUE(localeIsUtf8());
  setenv("LC_ALL", "C", 1);
  EXPECT_FALSE(localeIsUtf8());
  setenv("LC_ALL", "xx_NOWHERE.utf8", 1);  // named but not installed: judged by its name
  EXPECT_TRUE(localeIsUtf8());
  setenv("LC_ALL", "xx_NOWHERE.ISO-8859-1", 1);
  EXPECT_FALSE(localeIsUtf8());
  if (saved) setenv("LC_ALL", restore.c_str(), 1); else unsetenv("LC_ALL");
}

}  // namespace
}  // namespace kolp
