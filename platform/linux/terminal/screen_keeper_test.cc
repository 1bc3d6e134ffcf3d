#include "platform/linux/terminal/screen_keeper.h"

#include <gtest/gtest.h>

#include <string>

namespace kolp {
namespace {

constexpr RenderStyle style{GlyphSet::ascii, CursorShapes::decscusr};
constexpr const char* clearWindow = "\x1b[2J";

void put(Frame& frame, int row, int column, std::string_view text) {
  for (char c : text) frame.at(row, column++) = Cell{static_cast<std::uint8_t>(c), 0x07};
}

bool holds(const std::string& bytes, const std::string& text) {
  return bytes.find(text) != std::string::npos;
}

// The clock is the milliseconds handed in; the keeper reads none of its own.
TEST(ScreenKeeper, SendsOnlyWhatChangedAndIsDueAgainAfterTheInterval) {
  ScreenKeeper keeper(style);
  Frame frame;
  put(frame, 3, 20, "TITLE");
  EXPECT_TRUE(holds(keeper.showNow(frame, false, 1000), clearWindow));  // nothing sent yet
  EXPECT_FALSE(keeper.refreshDue(1015));
  EXPECT_TRUE(keeper.refreshDue(1016));

  put(frame, 5, 20, "  7 Lines");  // drawn after the show, shown by the next one
  std::string sent = keeper.showNow(frame, false, 1016);
  EXPECT_TRUE(holds(sent, "7") && holds(sent, "Lines")) << sent;
  EXPECT_FALSE(holds(sent, "TITLE"));  // only what changed
  EXPECT_FALSE(holds(sent, clearWindow));
  EXPECT_EQ(*keeper.sent(), frame);
  EXPECT_EQ(keeper.showNow(frame, false, 1040), "") << "nothing new, nothing sent";
  EXPECT_FALSE(keeper.refreshDue(1055));
}

TEST(ScreenKeeper, DrawsTheWholeScreenAfterAStopOrAResize) {
  ScreenKeeper keeper(style);
  Frame question;
  put(question, 10, 15, "Do You Want Program Documentation");
  keeper.showNow(question, false, 0);
  Frame pass;
  put(pass, 3, 20, "TITLE");
  put(pass, 5, 20, "  2 Lines");
  // The terminal comes back from a stop: the whole screen as the program has it now.
  std::string sent = keeper.showNow(pass, true, 5);
  EXPECT_TRUE(holds(sent, clearWindow));
  EXPECT_TRUE(holds(sent, "TITLE"));
  EXPECT_TRUE(holds(sent, "2 Lines"));
  EXPECT_FALSE(holds(sent, "Documentation"));
  // Even an unchanged screen is drawn whole: the terminal's is unknown.
  EXPECT_TRUE(holds(keeper.showNow(pass, true, 7), clearWindow));
  EXPECT_EQ(keeper.showNow(pass, false, 8), "");
}

}  // namespace
}  // namespace kolp
