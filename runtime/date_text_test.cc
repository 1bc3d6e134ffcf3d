/*
 * Sets a fixed clock to three dates and compares the whole text dateText gives for each.
 */
#include "runtime/date_text.h"

#include <gtest/gtest.h>

#include "testing/fixed_clock.h"

namespace kolp {
namespace {

TEST(DateText, GivesMonthDayAndYearWithLeadingZeros) {
  struct Case {
    CalendarDate date;
    const char* text;
  };
  // Month and day are padded separately: 4 and 9 give "04-09".
  for (const Case& c : {Case{{12, 31, 1999}, "12-31-1999"}, Case{{1, 1, 2000}, "01-01-2000"},
                        Case{{4, 9, 1988}, "04-09-1988"}}) {
    FixedClock clock(c.date);
    EXPECT_EQ(dateText(clock), Text(c.text));
  }
}

}  // namespace
}  // namespace kolp
