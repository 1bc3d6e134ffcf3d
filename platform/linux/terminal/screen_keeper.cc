#include "platform/linux/terminal/screen_keeper.h"

namespace kolp {

std::string ScreenKeeper::showNow(const Frame& frame, bool wholeScreen, std::int64_t nowMs) {
  std::string bytes = renderFrame(wholeScreen ? nullptr : sent(), frame, style_);
  sent_ = frame;
  sentMs_ = nowMs;
  return bytes;
}

}  // namespace kolp
