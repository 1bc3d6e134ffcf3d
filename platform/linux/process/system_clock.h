#pragma once
// The system's clocks: today's date in local time, and the milliseconds that time keys, screen
// refreshes and the progress line.

#include <cstdint>

#include "platform/clock_source.h"

namespace kolp {

class SystemClock : public ClockSource {
 public:
  CalendarDate today() override;
};

// Milliseconds on the system's monotonic clock, which no change of the date or time moves.
std::int64_t monotonicMs();

}  // namespace kolp
