#pragma once
// A clock that always shows the date it was given.

#include "platform/clock_source.h"

namespace kolp {

class FixedClock : public ClockSource {
 public:
  explicit FixedClock(CalendarDate date = {4, 22, 1988}) : date_(date) {}
  CalendarDate today() override { return date_; }
  void set(CalendarDate date) { date_ = date; }

 private:
  CalendarDate date_;
};

}  // namespace kolp
