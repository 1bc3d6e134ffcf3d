#pragma once
// Today's date, as the system has it.

namespace kolp {

struct CalendarDate {
  int month = 1;
  int day = 1;
  int year = 1980;
};

class ClockSource {
 public:
  virtual ~ClockSource() = default;
  virtual CalendarDate today() = 0;
};

}  // namespace kolp
