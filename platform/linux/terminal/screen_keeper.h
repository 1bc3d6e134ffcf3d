#pragma once
// Decides what the terminal is sent to show the program's screen: the cells that changed
// since the frame last sent, or the whole screen when the terminal's screen is not known; and
// when long work is due to show the screen again. Knows no
// terminal and no clock: the times are handed in.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/display.h"
#include "platform/linux/terminal/ansi_renderer.h"

namespace kolp {

class ScreenKeeper {
 public:
  // Frames go out at most this often during long work (about 60 a second).
  static constexpr int refreshIntervalMs = 16;

  explicit ScreenKeeper(RenderStyle style) : style_(style) {}

  // The bytes that show `frame` now: what changed since the last frame sent, or the whole
  // screen with wholeScreen (after a stop or a change of window size) or when none was sent.
  std::string showNow(const Frame& frame, bool wholeScreen, std::int64_t nowMs);
  // Whether the refresh interval has passed since the last frame went out.
  bool refreshDue(std::int64_t nowMs) const { return nowMs - sentMs_ >= refreshIntervalMs; }
  // The frame last sent, if any.
  const Frame* sent() const { return sent_ ? &*sent_ : nullptr; }

 private:
  RenderStyle style_;
  std::optional<Frame> sent_;
  std::int64_t sentMs_ = 0;
};

}  // namespace kolp
