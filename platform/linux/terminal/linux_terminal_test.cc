/*
 * Checks the terminal requirements and the locale test without building a LinuxTerminal, so no
 * real terminal is needed. The first test passes made-up facts straight to terminalProblem; the
 * second steers localeIsUtf8 through LC_ALL, process-wide state it must put back.
 */
#include "platform/linux/terminal/linux_terminal.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace kolp {
namespace {

TEST(LinuxTerminal, NamesWhatTheTerminalLacks) {
  const std::string dumb = "needs a terminal that can move its cursor (TERM=dumb)";
  struct Case {
    bool terminals;
    std::optional<std::string> typeProblem;
    std::optional<WindowSize> size;
    std::optional<std::string> problem;
  };
  // Rows with two faults fix the order of the checks: streams, then type, then size. So dumb at 79
  // x 25 reports only the type.
  const Case cases[] = {
      {true, std::nullopt, WindowSize{80, 25}, std::nullopt},
      {true, std::nullopt, WindowSize{132, 50}, std::nullopt},
      {true, std::nullopt, WindowSize{79, 25},
       "needs a terminal of at least 80 columns and 25 rows (this one is 79 x 25)"},
      {true, std::nullopt, WindowSize{80, 24},
       "needs a terminal of at least 80 columns and 25 rows (this one is 80 x 24)"},
      {true, std::nullopt, std::nullopt,
       "needs a terminal of at least 80 columns and 25 rows (this one is 0 x 0)"},
      {true, dumb, WindowSize{80, 25}, dumb},
      {true, dumb, WindowSize{79, 25}, dumb},
      {false, std::nullopt, WindowSize{80, 25},
       "standard input and output must be a terminal (without one: kolp --batch)"},
      {false, dumb, std::nullopt, "standard input and output must be a terminal (without one: kolp --batch)"},
  };
  for (const Case& c : cases) EXPECT_EQ(terminalProblem("kolp", c.terminals, c.typeProblem, c.size), c.problem);
}

TEST(LinuxTerminal, TellsAUtf8LocaleFromOthers) {
  const char* saved = std::getenv("LC_ALL");
  // Copied because setenv may invalidate the pointer getenv gave; afterwards saved only tells
  // unset from set.
  std::string restore = saved ? saved : "";
  setenv("LC_ALL", "C.UTF-8", 1);
  EXPECT_TRUE(localeIsUtf8());
  setenv("LC_ALL", "C", 1);
  EXPECT_FALSE(localeIsUtf8());
  setenv("LC_ALL", "xx_NOWHERE.utf8", 1);  // named but not installed: judged by its name
  EXPECT_TRUE(localeIsUtf8());
  // The name fallback stops at the first non-empty variable, so a UTF-8 LANG cannot change this
  // answer.
  setenv("LC_ALL", "xx_NOWHERE.ISO-8859-1", 1);
  EXPECT_FALSE(localeIsUtf8());
  if (saved) setenv("LC_ALL", restore.c_str(), 1); else unsetenv("LC_ALL");
}

}  // namespace
}  // namespace kolp
