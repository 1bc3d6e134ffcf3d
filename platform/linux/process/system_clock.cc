/*
 * Gives the local calendar date and a steady millisecond count.
 */
#include "platform/linux/process/system_clock.h"

#include <chrono>
#include <ctime>

namespace kolp {

CalendarDate SystemClock::today() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // tm counts months from 0 and years from 1900: 0 and 125 give 1 and 2025.
  return {local.tm_mon + 1, local.tm_mday, local.tm_year + 1900};
}

std::int64_t monotonicMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace kolp
