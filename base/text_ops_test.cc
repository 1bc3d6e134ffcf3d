/*
 * Pins the edge rules of the text operations: counts and positions at and beyond the ends,
 * comparison code for code, and which arguments raise an error. Good calls are compared with the
 * expected text or number; a call that must fail is passed to raisedCode as a lambda and the
 * result compared with 5. Each test builds its own texts, so none depends on another.
 */
#include "base/text_ops.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "testing/raised_code.h"
#include "base/run_error.h"

namespace kolp {
namespace {

// Built from the string's own size, so zero bytes inside it are kept; the const char* constructor
// would stop at the first one.
Text bytes(std::string s) { return Text(std::string_view(s)); }

struct CutCase {
  const char* s;
  int n;
  const char* left;
  const char* right;
};

TEST(TextOps, LeftOfAndRightOfKeepTheRulesAtTheEdges) {
  const CutCase cases[] = {
      {"ABCDEFG", 12, "ABCDEFG", "ABCDEFG"}, {"ABCDEFG", 7, "ABCDEFG", "ABCDEFG"},
      {"ABCDEFG", 3, "ABC", "EFG"},          {"ABCDEFG", 0, "", ""},
      {"A", 3, "A", "A"},                    {"AB", 0, "", ""},
      {"", 5, "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(leftOf(c.s, c.n), Text(c.left)) << c.s << " " << c.n;
    EXPECT_EQ(rightOf(c.s, c.n), Text(c.right)) << c.s << " " << c.n;
  }
  EXPECT_EQ(raisedCode([] { leftOf("ABC", -1); }), 5);
  EXPECT_EQ(raisedCode([] { rightOf("ABC", -1); }), 5);
  // The sign of the count is tested before the length, so even an empty text raises.
  EXPECT_EQ(raisedCode([] { rightOf("", -1); }), 5);
}

TEST(TextOps, MidOfGivesTheEmptyTextBeyondTheEndAndRefusesPositionZero) {
  EXPECT_EQ(midOf("ABCDE", 6, 1), Text(""));
  EXPECT_EQ(midOf("ABCDE", 6, -3), Text(""));  // beyond the end the count is not examined
  EXPECT_EQ(midOf("", 1, 1), Text(""));
  EXPECT_EQ(midOf("ABCDE", 1, 2), Text("AB"));
  EXPECT_EQ(midOf("ABCDE", 5, 1), Text("E"));
  EXPECT_EQ(midOf("ABCDE", 2, 10), Text("BCDE"));
  EXPECT_EQ(midOf("ABCDE", 3, 0), Text(""));
  EXPECT_EQ(raisedCode([] { midOf("ABCDE", 0, 1); }), 5);
  // Position 0 is refused before the text or the count matters.
  EXPECT_EQ(raisedCode([] { midOf("", 0, 0); }), 5);
  EXPECT_EQ(raisedCode([] { midOf("ABCDE", 1, -1); }), 5);
}

TEST(TextOps, ReplaceAtOverwritesWithinTheVariableAndKeepsItsLength) {
  Text v = "ABCDE";
  replaceAt(v, 5, 1, "x");
  EXPECT_EQ(v, Text("ABCDx"));
  replaceAt(v, 4, 1, "123");
  EXPECT_EQ(v, Text("ABC1x"));
  // From position 2 of five characters there is room for four, so only "pqrs" of the eight goes
  // in.
  replaceAt(v, 2, 9, "pqrstuvw");
  EXPECT_EQ(v, Text("Apqrs"));
  // A count of 0 and an empty replacement each leave the text alone without raising.
  replaceAt(v, 1, 0, "zz");
  replaceAt(v, 1, 3, "");
  EXPECT_EQ(v, Text("Apqrs"));
  EXPECT_EQ(raisedCode([&] { replaceAt(v, 6, 1, "x"); }), 5);
  EXPECT_EQ(raisedCode([&] { replaceAt(v, 0, 1, "x"); }), 5);
  EXPECT_EQ(raisedCode([&] { replaceAt(v, 1, -1, "x"); }), 5);
  EXPECT_EQ(v, Text("Apqrs"));
  Text empty;
  // An empty text has no position to overwrite, so even position 1 raises.
  EXPECT_EQ(raisedCode([&] { replaceAt(empty, 1, 1, "x"); }), 5);
}

TEST(TextOps, FindTextFindsTheFirstExactOccurrence) {
  struct Case {
    const char* s;
    const char* t;
    int at;
  } cases[] = {
      {"a Subject: b Subject:", "Subject:", 3}, {"a subject: b", "Subject:", 0},
      {"Sub", "Subject:", 0},                   {"memo Subject:", "Subject:", 6},
      {"", "", 0},                              {"", "x", 0},
      {"abc", "", 1},                           {"SUBJECT:", "SUBJECT:", 1},
  };
  for (const auto& c : cases) EXPECT_EQ(findText(c.s, c.t), c.at) << c.s << " / " << c.t;
}

TEST(TextOps, CharCodeAndCharOfCoverEveryCode) {
  // 200 is the byte C8 read as unsigned; read as a signed char it would come out negative.
  EXPECT_EQ(charCode(bytes("\xc8rest")), 200);
  EXPECT_EQ(raisedCode([] { charCode(""); }), 5);
  for (int c = 0; c <= 255; ++c) {
    Text t = charOf(c);
    ASSERT_EQ(t.length(), 1);
    EXPECT_EQ(charCode(t), c);
  }
  EXPECT_EQ(raisedCode([] { charOf(-1); }), 5);
  EXPECT_EQ(raisedCode([] { charOf(256); }), 5);
}

TEST(TextOps, NumberTextHasASignPosition) {
  EXPECT_EQ(numberText(0), Text(" 0"));
  EXPECT_EQ(numberText(1), Text(" 1"));
  EXPECT_EQ(numberText(60), Text(" 60"));
  EXPECT_EQ(numberText(-5), Text("-5"));
  EXPECT_EQ(numberText(-32768), Text("-32768"));
  EXPECT_EQ(numberText(32767), Text(" 32767"));
}

TEST(TextOps, ConcatenationAndEqualityWorkCodeForCode) {
  EXPECT_EQ(Text("AB") + Text(""), Text("AB"));
  EXPECT_EQ(Text("") + Text(""), Text(""));
  // Trailing blanks count: neither side is padded or trimmed before the comparison.
  EXPECT_NE(Text("C"), Text("C  "));
  EXPECT_NE(Text("exe"), Text("EXE"));
  EXPECT_EQ(bytes(std::string("A\0B", 3)).length(), 3);
  // One below the limit: one more character just fits at 32767, two more raise, and big keeps its
  // 32766 because operator+ appends to a copy.
  Text big(std::string(32766, 'x'));
  EXPECT_EQ((big + "y").length(), 32767);
  EXPECT_EQ(raisedCode([&] { Text t = big + "yz"; }), 5);
  EXPECT_EQ(big.length(), 32766);
  EXPECT_EQ(raisedCode([] { Text t(std::string(32768, 'x')); }), 5);
}

}  // namespace
}  // namespace kolp
