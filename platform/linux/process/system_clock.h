#pragma once
// Today's date from the system clock, in local time.

#include "platform/clock_source.h"

namespace kolp {

class SystemClock : public ClockSource {
 public:
  CalendarDate today() override;
};

}  // namespace kolp
