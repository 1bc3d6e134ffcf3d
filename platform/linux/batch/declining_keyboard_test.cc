#include "platform/linux/batch/declining_keyboard.h"

#include <gtest/gtest.h>

namespace kolp {
namespace {

// Every line prompt gets the empty answer and every key poll an N, however many there are.
TEST(DecliningKeyboard, AnswersEachKindOfReadAlikeWhateverCameBefore) {
  DecliningKeyboard keyboard;
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(keyboard.waitKey(), characterKey(13));
    EXPECT_EQ(keyboard.pollKey(), characterKey('N'));
    EXPECT_EQ(keyboard.pollKey(), characterKey('N'));
  }
  EXPECT_FALSE(keyboard.takeBreak());
}

}  // namespace
}  // namespace kolp
