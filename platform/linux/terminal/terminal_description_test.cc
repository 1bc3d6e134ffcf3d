#include "platform/linux/terminal/terminal_description.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "testing/temp_directory.h"

namespace kolp {
namespace {

namespace fs = std::filesystem;

void putShort(std::string& out, int value) {
  out += static_cast<char>(value & 0xff);
  out += static_cast<char>((value >> 8) & 0xff);
}

// A compiled description with the given number of string capabilities, the cursor address
// (the one at index 10) set to "\E[%i%p1%d;%p2%dH" or absent (-1) or cancelled (-2).
std::string description(int magic, int strings, int cursorOffset) {
  const std::string names = "test|a terminal made up for the test";  // odd length with the NUL
  std::string out;
  putShort(out, magic);
  putShort(out, static_cast<int>(names.size()) + 1);
  putShort(out, 2);  // flags
  putShort(out, 1);  // numbers
  putShort(out, strings);
  putShort(out, 20);
  out += names + '\0';
  out += std::string("\1\0", 2);
  if (out.size() % 2) out += '\0';
  out += std::string(magic == 0432 ? 2 : 4, '\0');  // cols#80 or so; the value does not matter
  for (int k = 0; k < strings; ++k) putShort(out, k == 10 ? cursorOffset : -1);
  out += std::string("\x1b[%i%p1%d;%p2%dH\0", 17);
  return out;
}

TEST(TerminalDescription, TellsWhetherTheCursorCanBeMoved) {
  EXPECT_EQ(descriptionMovesCursor(description(0432, 30, 0)), true);
  EXPECT_EQ(descriptionMovesCursor(description(01036, 30, 0)), true) << "32-bit numbers";
  EXPECT_EQ(descriptionMovesCursor(description(0432, 30, -1)), false) << "absent";
  EXPECT_EQ(descriptionMovesCursor(description(0432, 30, -2)), false) << "cancelled";
  EXPECT_EQ(descriptionMovesCursor(description(0432, 10, 0)), false) << "too few strings to have one";
  EXPECT_EQ(descriptionMovesCursor("not a description"), std::nullopt);
  EXPECT_EQ(descriptionMovesCursor(description(0432, 30, 0).substr(0, 40)), std::nullopt) << "cut short";
}

TEST(TerminalDescription, RefusesTypesThatCannotMoveTheCursorAndTrustsUnknownOnes) {
  TempDirectory temp{"kolp-terminfo"};
  const fs::path dir = temp.path();
  fs::create_directories(dir / "p");
  fs::create_directories(dir / "61");
  writeFile(dir / "p" / "printing", description(0432, 30, -1));
  writeFile(dir / "p" / "pane", description(0432, 30, 0));
  writeFile(dir / "61" / "ansi-only", description(01036, 30, 0));  // under the letter's code
  writeFile(dir / "p" / "broken", "garbage");
  const std::vector<std::string> dirs = {(dir / "nowhere").string(), dir.string()};
  const std::string needs = "needs a terminal that can move its cursor ";
  EXPECT_EQ(terminalTypeProblem(nullptr, dirs), needs + "(TERM is not set)");
  EXPECT_EQ(terminalTypeProblem("", dirs), needs + "(TERM is not set)");
  EXPECT_EQ(terminalTypeProblem("dumb", dirs), needs + "(TERM=dumb)");
  EXPECT_EQ(terminalTypeProblem("printing", dirs), needs + "(TERM=printing)");
  EXPECT_EQ(terminalTypeProblem("pane", dirs), std::nullopt);
  EXPECT_EQ(terminalTypeProblem("ansi-only", dirs), std::nullopt);
  EXPECT_EQ(terminalTypeProblem("broken", dirs), std::nullopt) << "no description to go by";
  EXPECT_EQ(terminalTypeProblem("unheard-of", dirs), std::nullopt);
  EXPECT_EQ(terminalTypeProblem("../p/printing", dirs), std::nullopt) << "no path leads out";
}

}  // namespace
}  // namespace kolp
