/*
 * Takes one trap through its states in order, each step building on the last, then checks the
 * message texts of several error codes.
 */
#include "runtime/error_trap.h"

#include <gtest/gtest.h>

namespace kolp {
namespace {

TEST(ErrorTrap, CatchesOnlyWhileArmedAndNotHandling) {
  ErrorTrap trap;
  EXPECT_FALSE(trap.take(RunError{53}, 6190));  // disarmed at start
  trap.armTrap();
  // An ASSERT, since the checks below read what this take stored.
  ASSERT_TRUE(trap.take(RunError{53}, 6190));
  EXPECT_TRUE(trap.handling());
  EXPECT_EQ(trap.caughtError().code, 53);
  EXPECT_EQ(trap.caughtStep(), 6190);
  EXPECT_FALSE(trap.take(RunError{62}, 7100));  // raised while handling: fatal
  // With handling ended here, the last take can be refused only because the trap is disarmed.
  trap.resume();
  EXPECT_TRUE(trap.armed());                    // going on does not disarm
  trap.disarmTrap();
  trap.disarmTrap();                            // twice does nothing
  EXPECT_FALSE(trap.take(RunError{24}, 2410));
}

TEST(RunError, MessagesKeepTheirCapitals) {
  EXPECT_EQ(errorMessage(71), "Disk not Ready");
  EXPECT_EQ(errorMessage(70), "Disk Write Protect");
  EXPECT_EQ(errorMessage(53), "File not found");
  EXPECT_EQ(errorMessage(68), "Device Unavailable");
  // Codes 2 and 255 share one general text.
  EXPECT_EQ(errorMessage(2), "Unprintable error");
  EXPECT_EQ(errorMessage(255), "Unprintable error");
}

}  // namespace
}  // namespace kolp
