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

bool holds(const std::string& bytes, std::string_view text) { return bytes.find(text) != std::string::npos; }

// The clock is the milliseconds handed in; the keeper reads none of its own.
TEST(ScreenKeeper, SendsOnlyWhatChangedAndIsDueAgainAfterTheInterval) {
  ScreenKeeper keeper(style);
  Frame frame;
  put(frame, 3, 20, "TITLE");
  EXPECT_TRUE(holds(keeper.showNow(frame, 1000), clearWindow));  // nothing sent yet
  EXPECT_FALSE(keeper.refreshDue(1015));
  EXPECT_TRUE(keeper.refreshDue(1016));

  put(frame, 5, 20, "  7 Lines");  // drawn after the show, shown by the next one
  std::string sent = keeper.showNow(frame, 1016);
  EXPECT_TRUE(holds(sent, "7") && holds(sent, "Lines")) << sent;
  EXPECT_FALSE(holds(sent, "TITLE"));  // only what changed
  EXPECT_FALSE(holds(sent, clearWindow));
  EXPECT_EQ(*keeper.sent(), frame);
  EXPECT_EQ(keeper.showNow(frame, 1040), "") << "nothing new, nothing sent";
  EXPECT_FALSE(keeper.refreshDue(1055));
}

TEST(ScreenKeeper, DrawsTheWholeScreenAfterAStopOrAResize) {
  ScreenKeeper keeper(style);
  Frame question;
  put(question, 10, 15, "Do You Want Program Documentation");
  keeper.showNow(question, 0);
  Frame pass;
  put(pass, 3, 20, "TITLE");
  put(pass, 5, 20, "  2 Lines");
  // The terminal comes back from a stop: the whole screen as the program has it now.
  EXPECT_EQ(keeper.screenLost(true), "");
  std::string sent = keeper.showNow(pass, 5);
  EXPECT_TRUE(holds(sent, clearWindow));
  EXPECT_TRUE(holds(sent, "TITLE"));
  EXPECT_TRUE(holds(sent, "2 Lines"));
  EXPECT_FALSE(holds(sent, "Documentation"));
  // Even an unchanged screen is drawn whole: the terminal's is unknown.
  keeper.screenLost(true);
  EXPECT_TRUE(holds(keeper.showNow(pass, 7), clearWindow));
  EXPECT_EQ(keeper.showNow(pass, 8), "");
}

// A window made smaller than 80 x 25 shows the notice and no frame; made big enough again, it
// gets the whole of the screen as the program has it then, with what was drawn meanwhile.
TEST(ScreenKeeper, ShowsANoticeInASmallWindowAndTheWholeScreenWhenItIsBigAgain) {
  ScreenKeeper keeper(style);
  Frame frame;
  put(frame, 3, 20, "TITLE");
  keeper.showNow(frame, 0);
  std::string notice = keeper.screenLost(false);
  EXPECT_TRUE(holds(notice, clearWindow));
  EXPECT_TRUE(holds(notice, "Make the window at least 80 x 25"));
  EXPECT_FALSE(holds(notice, "TITLE"));
  put(frame, 5, 20, "  9 Lines");
  EXPECT_EQ(keeper.showNow(frame, 20), "") << "nothing of the screen while the window is small";
  EXPECT_EQ(*keeper.sent(), frame) << "but it is kept";
  EXPECT_TRUE(holds(keeper.screenLost(false), "Make the window")) << "still too small";

  EXPECT_EQ(keeper.screenLost(true), "");
  std::string whole = keeper.showNow(frame, 40);
  EXPECT_EQ(whole, renderFrame(nullptr, frame, style));
  EXPECT_EQ(keeper.showNow(frame, 60), "");
}

}  // namespace
}  // namespace kolp
