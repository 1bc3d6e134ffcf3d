#include "platform/linux/terminal/screen_keeper.h"

namespace kolp {

std::string ScreenKeeper::showNow(const Frame& frame, std::int64_t nowMs) {
  std::string bytes;
  if (!windowTooSmall_) bytes = renderFrame(screenKnown_ ? sent() : nullptr, frame, style_);
  sent_ = frame;
  screenKnown_ = !windowTooSmall_;
  sentMs_ = nowMs;
  return bytes;
}

std::string ScreenKeeper::screenLost(bool windowHoldsScreen) {
  screenKnown_ = false;
  windowTooSmall_ = !windowHoldsScreen;
  if (!windowHoldsScreen) {
    // The terminal's own colours, a clear window, the notice at its top left, no cursor.
    return "\x1b[0m\x1b[?25l\x1b[H\x1b[2J" + std::string(smallWindowNotice);
  }
  return {};
}

}  // namespace kolp
