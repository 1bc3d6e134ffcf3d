#pragma once
// Decides what the terminal is sent to show the program's screen: the cells that changed
// since the frame last sent, or the whole screen when the terminal's screen is not known (the
// first frame, after a stop or a change of window size); a short notice instead while the
// window is too small to hold the screen; and when long work is due to show the screen again.
// Knows no terminal and no clock: the window and the times are handed in.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/display.h"
#include "platform/linux/terminal/ansi_renderer.h"

namespace kolp {

// What a window smaller than 80 x 25 shows while it is so.
constexpr std::string_view smallWindowNotice = "Make the window at least 80 x 25";

class ScreenKeeper {
 public:
  // Frames go out at most this often during long work (about 60 a second).
  static constexpr int refreshIntervalMs = 16;

  explicit ScreenKeeper(RenderStyle style) : style_(style) {}

  // The bytes that show `frame` now: what changed since the last frame sent, or the whole
  // screen when the terminal's is not known. While the window is too small, nothing: the
  // terminal would wrap and scroll the screen into a garble; the frame is kept for later.
  std::string showNow(const Frame& frame, std::int64_t nowMs);
  // The terminal's screen is no longer known: it was stopped, or its window changed size.
  // The next frame goes out whole, if the window holds 80 x 25; if not, the bytes returned
  // clear the window and show the notice.
  std::string screenLost(bool windowHoldsScreen);
  // Whether the refresh interval has passed since the last frame went out.
  bool refreshDue(std::int64_t nowMs) const { return nowMs - sentMs_ >= refreshIntervalMs; }
  // The frame last given, if any: the one the terminal shows, or will show once it can.
  const Frame* sent() const { return sent_ ? &*sent_ : nullptr; }

 private:
  RenderStyle style_;
  std::optional<Frame> sent_;
  bool screenKnown_ = false;  // the terminal shows sent_
  bool windowTooSmall_ = false;
  std::int64_t sentMs_ = 0;
};

}  // namespace kolp
