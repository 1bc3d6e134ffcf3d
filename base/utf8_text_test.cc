#include "base/utf8_text.h"

#include <gtest/gtest.h>

#include <string>

namespace kolp {
namespace {

using Kind = Utf8Character::Kind;

TEST(Utf8Text, ReadsTheFirstCharacterAndTellsWhereIllFormedBytesStop) {
  struct Case {
    std::string bytes;
    Kind kind;
    char32_t codePoint;
    std::size_t length;
  };
  const Case cases[] = {
      {"A\xc3\xa9", Kind::valid, 0x41, 1},
      {std::string(1, '\0'), Kind::valid, 0, 1},
      {"\xc3\xa9t\xc3\xa9", Kind::valid, 0xE9, 2},
      {"\xe2\x80\x94", Kind::valid, 0x2014, 3},
      {"\xef\xbf\xbf", Kind::valid, 0xFFFF, 3},
      {"\xf0\x9f\x98\x80", Kind::valid, 0x1F600, 4},
      {"\xf4\x8f\xbf\xbf", Kind::valid, 0x10FFFF, 4},
      // Cut short by the end of the bytes: all of it at once.
      {"\xc3", Kind::cut, 0, 1},
      {"\xe2\x80", Kind::cut, 0, 2},
      {"\xf0\x9f\x98", Kind::cut, 0, 3},
      // A stray byte, or a lead byte that no character has.
      {"\x80\x80", Kind::invalid, 0, 1},
      {"\xa0" "abc", Kind::invalid, 0, 1},
      {"\xc1\xbf", Kind::invalid, 0, 1},  // an overlong form of U+007F
      {"\xf5\x80\x80\x80", Kind::invalid, 0, 1},
      {"\xff", Kind::invalid, 0, 1},
      // A lead byte whose next byte cannot follow it: the lead alone.
      {"\xe2" "A", Kind::invalid, 0, 1},
      {"\xe0\x9f\x80", Kind::invalid, 0, 1},      // overlong
      {"\xed\xa0\x80", Kind::invalid, 0, 1},      // a surrogate
      {"\xf4\x90\x80\x80", Kind::invalid, 0, 1},  // above U+10FFFF
      // A character broken off later: the bytes up to the break.
      {"\xe2\x80" "A", Kind::invalid, 0, 2},
      {"\xf0\x9f\x98\x0a", Kind::invalid, 0, 3},
  };
  for (const auto& c : cases) {
    const Utf8Character got = firstUtf8Character(c.bytes);
    EXPECT_EQ(got.kind, c.kind) << ::testing::PrintToString(c.bytes);
    EXPECT_EQ(got.codePoint, c.codePoint) << ::testing::PrintToString(c.bytes);
    EXPECT_EQ(got.length, c.length) << ::testing::PrintToString(c.bytes);
  }
}

TEST(Utf8Text, TakesAFileForUtf8WhenItsFirst4096BytesAreWellFormedWithALongCharacter) {
  const std::string e = "\xc3\xa9";         // é
  const std::string dash = "\xe2\x80\x94";  // —, three bytes
  struct Case {
    const char* what;
    std::string bytes;
    bool utf8;
  };
  const Case cases[] = {
      {"an empty file", "", false},
      {"ASCII only", "Subject: budget\r\n\x1a", false},
      {"a Linux memo with an accent", "Subject: R" + e + "union\n", true},
      {"one four-byte character", "Smile \xf0\x9f\x98\x80\n", true},
      {"WordStar's high-bit letters and soft line end",
       "The quick brown fo\xf8 jumps ove\xf2\x8d\nthe lazy do\xe7.\r\n\x1a", false},
      // Byte 141 after a letter with its high bit set can make a well-formed character
      // (C3 8D is Í); the rest of the file's start decides.
      {"a soft line end that looks like a character, in a WordStar file",
       "Dear Mr. Smit\xc3\x8d\nthank you for you\xf2 letter\r\n", false},
      {"a character cut by the 4,096th byte", e + std::string(4093, 'a') + dash, true},
      {"a character cut one byte earlier", e + std::string(4092, 'a') + dash + "b", true},
      {"a cut character as the only long one", std::string(4095, 'a') + dash, false},
      {"a character cut by the end of a shorter file", e + "abc" + dash.substr(0, 2), false},
      {"a character cut by the Ctrl-Z", e + "abc" + dash.substr(0, 2) + "\x1a", false},
      {"bad bytes after the Ctrl-Z", "R" + e + "union\n\x1a\xff\xfe\x80\xa0", true},
      {"a bad byte after the first 4,096", e + std::string(4094, 'a') + "\xff", true},
      {"a bad byte at the start", "\xff" "R" + e + "union\n", false},
      {"an overlong form", "R" + e + "union \xc0\xaf\n", false},
      {"a surrogate", "R" + e + "union \xed\xa0\x80\n", false},
      {"a code point above U+10FFFF", "R" + e + "union \xf4\x90\x80\x80\n", false},
      {"a UTF-8 character only after the Ctrl-Z", "Subject: budget\n\x1a" + e, false},
      {"the zero bytes of a padded last block", "R" + e + "union\n" + std::string(100, '\0'), true},
  };
  for (const auto& c : cases) EXPECT_EQ(isUtf8Text(c.bytes), c.utf8) << c.what;
}

}  // namespace
}  // namespace kolp
