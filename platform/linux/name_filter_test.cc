#include "platform/linux/name_filter.h"

#include <gtest/gtest.h>

#include <string>

namespace kolp {
namespace {

std::string documentName(int i, const char* extension) {
  std::string digits = std::to_string(i);
  return "D" + std::string(7 - digits.size(), '0') + digits + extension;
}

// A name the directory holds must never be ruled out, or its document would be passed over.
// The names it does not hold are mostly ruled out, even at the size of a very large
// directory; past that the filter says "maybe" more often but is never wrong the other way.
TEST(NameFilter, NeverRulesOutANameItHoldsAndRulesOutMostOthers) {
  for (int count : {10, 100000, 400000}) {
    NameFilter filter;
    for (int i = 0; i < count; ++i) filter.add(documentName(i, ".TXT"));
    int held = 0;
    for (int i = 0; i < count; ++i) held += filter.mayHold(documentName(i, ".TXT")) ? 1 : 0;
    EXPECT_EQ(held, count) << count;
    int strays = 0;
    const int others = 100000;
    for (int i = 0; i < others; ++i) strays += filter.mayHold(documentName(i, ".txt")) ? 1 : 0;
    if (count <= 100000) {
      EXPECT_LT(strays, others / 50) << count;  // under 2%
    }
    EXPECT_LT(strays, others) << count;
  }
}

TEST(NameFilter, TellsNamesApartByEveryByte) {
  NameFilter filter;
  filter.add("README.TXT");
  EXPECT_TRUE(filter.mayHold("README.TXT"));
  for (const char* other : {"readme.txt", "README.TX", "README.TXT ", "", "/README.TXT"}) {
    EXPECT_FALSE(filter.mayHold(other)) << other;
  }
}

}  // namespace
}  // namespace kolp
