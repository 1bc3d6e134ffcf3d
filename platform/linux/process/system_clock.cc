#include "platform/linux/process/system_clock.h"

#include <ctime>

namespace kolp {

CalendarDate SystemClock::today() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return {local.tm_mon + 1, local.tm_mday, local.tm_year + 1900};
}

}  // namespace kolp
