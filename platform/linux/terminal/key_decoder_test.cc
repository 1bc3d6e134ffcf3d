#include "platform/linux/terminal/key_decoder.h"

#include <gtest/gtest.h>

#include <vector>

namespace kolp {
namespace {

using Keys = std::vector<PcKey>;

// Every key the bytes give, fed at once and then left alone long enough for any time-out.
Keys decode(std::string_view bytes, bool utf8 = true) {
  KeyDecoder decoder(utf8);
  decoder.feed(bytes, 1000);
  Keys keys;
  while (auto key = decoder.next(1000)) keys.push_back(*key);
  while (auto key = decoder.next(2000)) keys.push_back(*key);
  return keys;
}

std::string shown(const Keys& keys) {
  std::string out;
  for (const PcKey& k : keys) {
    out += "[";
    for (char c : k.bytes) out += std::to_string(static_cast<unsigned char>(c)) + " ";
    out += "]";
  }
  return out;
}

PcKey ext(std::uint8_t scan) { return extendedKey(scan); }
PcKey chr(std::uint8_t code) { return characterKey(code); }

TEST(KeyDecoder, MapsEverySequenceOfTheTableToItsPcKey) {
  struct Case {
    const char* bytes;
    PcKey key;
  };
  const Case cases[] = {
      // cursor keys, normal and application mode
      {"\x1b[A", ext(scanCode::up)},       {"\x1b[B", ext(scanCode::down)},
      {"\x1b[C", ext(scanCode::right)},    {"\x1b[D", ext(scanCode::left)},
      {"\x1bOA", ext(scanCode::up)},       {"\x1bOB", ext(scanCode::down)},
      {"\x1bOC", ext(scanCode::right)},    {"\x1bOD", ext(scanCode::left)},
      {"\x1b[H", ext(scanCode::home)},     {"\x1b[F", ext(scanCode::end)},
      {"\x1bOH", ext(scanCode::home)},     {"\x1bOF", ext(scanCode::end)},
      {"\x1b[E", ext(76)},                 {"\x1b[G", ext(76)},
      {"\x1bOE", ext(76)},
      // the "ESC [ n ~" keys
      {"\x1b[1~", ext(scanCode::home)},    {"\x1b[2~", ext(scanCode::insert)},
      {"\x1b[3~", ext(scanCode::del)},     {"\x1b[4~", ext(scanCode::end)},
      {"\x1b[5~", ext(scanCode::pageUp)},  {"\x1b[6~", ext(scanCode::pageDown)},
      {"\x1b[7~", ext(scanCode::home)},    {"\x1b[8~", ext(scanCode::end)},
      // function keys
      {"\x1bOP", ext(scanCode::f1)},       {"\x1bOQ", ext(scanCode::f2)},
      {"\x1bOR", ext(scanCode::f3)},       {"\x1bOS", ext(scanCode::f4)},
      {"\x1b[11~", ext(scanCode::f1)},     {"\x1b[12~", ext(scanCode::f2)},
      {"\x1b[13~", ext(scanCode::f3)},     {"\x1b[14~", ext(scanCode::f4)},
      {"\x1b[15~", ext(scanCode::f5)},     {"\x1b[17~", ext(scanCode::f6)},
      {"\x1b[18~", ext(scanCode::f7)},     {"\x1b[19~", ext(scanCode::f8)},
      {"\x1b[20~", ext(scanCode::f9)},     {"\x1b[21~", ext(scanCode::f10)},
      {"\x1b[23~", ext(scanCode::f11)},    {"\x1b[24~", ext(scanCode::f12)},
      {"\x1b[[A", ext(scanCode::f1)},      {"\x1b[[B", ext(scanCode::f2)},
      {"\x1b[[C", ext(scanCode::f3)},      {"\x1b[[D", ext(scanCode::f4)},
      {"\x1b[[E", ext(scanCode::f5)},      {"\x1b[Z", ext(15)},
      // the PC's Ctrl keys, xterm and tmux style
      {"\x1b[1;5D", ext(scanCode::ctrlLeft)},   {"\x1b[1;5C", ext(scanCode::ctrlRight)},
      {"\x1b[1;5H", ext(scanCode::ctrlHome)},   {"\x1b[1;5F", ext(scanCode::ctrlEnd)},
      {"\x1b[6;5~", ext(scanCode::ctrlPageDown)}, {"\x1b[5;5~", ext(scanCode::ctrlPageUp)},
      {"\x1b[1;5~", ext(scanCode::ctrlHome)},   {"\x1b[4;5~", ext(scanCode::ctrlEnd)},
      {"\x1b[1;5A", ext(141)},             {"\x1b[1;5B", ext(145)},
      {"\x1b[2;5~", ext(146)},             {"\x1b[3;5~", ext(147)},
      // the older "ESC O m X" and rxvt's forms
      {"\x1bO5D", ext(scanCode::ctrlLeft)}, {"\x1bOd", ext(scanCode::ctrlLeft)},
      {"\x1bOc", ext(scanCode::ctrlRight)}, {"\x1b[5^", ext(scanCode::ctrlPageUp)},
      {"\x1b[6^", ext(scanCode::ctrlPageDown)}, {"\x1b[7^", ext(scanCode::ctrlHome)},
      {"\x1b[8^", ext(scanCode::ctrlEnd)}, {"\x1b[c", ext(scanCode::right)},
      // Shift leaves the grey keys as they are; Alt wins over Ctrl, Ctrl over Shift
      {"\x1b[1;2A", ext(scanCode::up)},    {"\x1b[3;2~", ext(scanCode::del)},
      {"\x1b[1;3A", ext(152)},             {"\x1b[1;7D", ext(155)},
      {"\x1b[1;6C", ext(scanCode::ctrlRight)}, {"\x1b[1;9D", ext(scanCode::left)},
      // function keys with modifiers
      {"\x1b[1;2P", ext(84)},              {"\x1b[1;5Q", ext(95)},
      {"\x1b[1;3S", ext(107)},             {"\x1b[15;2~", ext(88)},
      {"\x1b[21;5~", ext(103)},            {"\x1b[23;2~", ext(135)},
      {"\x1b[24;3~", ext(140)},
      // keypad in application mode
      {"\x1bOM", chr(13)},                 {"\x1bOq", chr('1')},
      {"\x1bOk", chr('+')},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(decode(c.bytes), Keys{c.key}) << "sequence ESC" << (c.bytes + 1);
  }
}

TEST(KeyDecoder, TurnsSingleBytesIntoTheKeysTheLineEditorExpects) {
  struct Case {
    const char* bytes;
    std::size_t size;
    PcKey key;
  };
  const Case cases[] = {
      {"\r", 1, chr(13)},    {"\n", 1, chr(10)},  // Enter is CR; LF is Ctrl-J, not Enter
      {"\x7f", 1, chr(8)},   {"\x08", 1, chr(8)},  // Backspace, never code 127 (Del)
      {"\t", 1, chr(9)},     {"a", 1, chr('a')},     {"~", 1, chr('~')},
      {"\x01", 1, chr(1)},   {"\x05", 1, chr(5)},    {"\x12", 1, chr(18)},
      {"\0", 1, ext(3)},      // NUL is the PC's Ctrl-2
  };
  for (const Case& c : cases) {
    EXPECT_EQ(decode(std::string_view(c.bytes, c.size)), Keys{c.key}) << int(c.bytes[0]);
  }
  EXPECT_EQ(decode("ab\rc"), (Keys{chr('a'), chr('b'), chr(13), chr('c')}));
}

TEST(KeyDecoder, GivesALoneEscOnlyAfterTheTimeOut) {
  KeyDecoder decoder(true);
  EXPECT_EQ(decoder.msUntilDecided(0), -1);
  decoder.feed("\x1b", 100);
  EXPECT_EQ(decoder.next(100), std::nullopt);
  EXPECT_EQ(decoder.msUntilDecided(110), 40);
  EXPECT_EQ(decoder.next(149), std::nullopt);
  EXPECT_EQ(decoder.msUntilDecided(150), 0);
  EXPECT_EQ(decoder.next(150), chr(27));
  EXPECT_EQ(decoder.next(500), std::nullopt);
  EXPECT_EQ(decoder.msUntilDecided(500), -1);
}

TEST(KeyDecoder, JoinsASequenceSplitAcrossFeedsWithinTheTimeOut) {
  KeyDecoder decoder(true);
  decoder.feed("\x1b", 0);
  EXPECT_EQ(decoder.next(30), std::nullopt);
  decoder.feed("[1;", 40);
  EXPECT_EQ(decoder.next(70), std::nullopt);  // counted from the last byte, not the Esc
  decoder.feed("5", 80);
  decoder.feed("Dx", 120);
  EXPECT_EQ(decoder.next(120), ext(scanCode::ctrlLeft));
  EXPECT_EQ(decoder.next(120), chr('x'));
  EXPECT_EQ(decoder.next(1000), std::nullopt);
}

TEST(KeyDecoder, TellsEscFromWhatFollowsIt) {
  EXPECT_EQ(decode("\x1b\x1b[A"), (Keys{chr(27), ext(scanCode::up)}));
  EXPECT_EQ(decode("\x1b-"), (Keys{chr(27), chr('-')}));
  EXPECT_EQ(decode("\x1b\r"), (Keys{chr(27), chr(13)}));
  EXPECT_EQ(decode("x\x1b"), (Keys{chr('x'), chr(27)}));
}

TEST(KeyDecoder, DropsUnknownSequencesWhole) {
  struct Case {
    const char* bytes;
    Keys keys;
  };
  const Case cases[] = {
      {"\x1b[99~a", {chr('a')}},             // no such key number
      {"\x1b[?1;2cb", {chr('b')}},           // a terminal's report, not a key
      {"\x1b[12;40Rc", {chr('c')}},          // a cursor report is not F3
      {"\x1b[200~d", {chr('d')}},            // a pasted-text bracket
      {"\x1b[1;5Xe", {chr('e')}},            // unknown final
      {"\x1bOzf", {chr('f')}},               // unknown SS3
      {"\x1b[1;99Ag", {chr('g')}},           // modifier out of range
      {"\x1b[1 qh", {chr('h')}},             // intermediates
      {"\x1b[[Zi", {chr('i')}},              // unknown Linux console key
      {"\x1b[1;5", {}},                      // the rest never came
      {"\x1b[", {}},
      {"\x1b[1\rj", {chr(13), chr('j')}},    // broken off by Enter, which counts
      {"\x1b[1;3E", {}},                     // Alt-5 of the keypad has no PC code
  };
  for (const Case& c : cases) {
    EXPECT_EQ(decode(c.bytes), c.keys) << "ESC" << (c.bytes + 1) << " gave " << shown(decode(c.bytes));
  }
  // An overlong sequence is not held on to: it is skipped up to its final byte as it comes.
  KeyDecoder decoder(true);
  decoder.feed("\x1b[" + std::string(40, '1'), 0);
  EXPECT_EQ(decoder.next(10), std::nullopt);
  decoder.feed(std::string(1000, ';'), 20);
  EXPECT_EQ(decoder.next(20), std::nullopt);
  decoder.feed("~k", 30);
  EXPECT_EQ(decoder.next(30), chr('k'));
  EXPECT_EQ(decoder.next(1000), std::nullopt);
}

TEST(KeyDecoder, TakesEscWithALetterOrDigitAsThatAltKey) {
  struct Case {
    const char* bytes;
    Keys keys;
  };
  const Case cases[] = {
      {"\x1by", {ext(21)}},   {"\x1bY", {ext(21)}},   // Shift does not change Alt's code
      {"\x1bq", {ext(16)}},   {"\x1bp", {ext(25)}},   {"\x1b" "a", {ext(30)}},
      {"\x1bl", {ext(38)}},   {"\x1bz", {ext(44)}},   {"\x1bm", {ext(50)}},
      {"\x1b" "1", {ext(120)}},  {"\x1b" "9", {ext(128)}},  {"\x1b" "0", {ext(129)}},
      {"\x1bO", {ext(24)}},   // Alt-Shift-O: Esc 'O' with nothing after it in time
      {"\x1byn", {ext(21), chr('n')}},
      {"\x1b\x1by", {chr(27), ext(21)}},
      {"\x1b[", {}},          // Alt-[ has no PC code: the start of a sequence, dropped
  };
  for (const Case& c : cases) {
    EXPECT_EQ(decode(c.bytes), c.keys) << "ESC" << (c.bytes + 1) << " gave " << shown(decode(c.bytes));
  }

  // The letter may come in the next read, within the time-out; after it, Esc was the Esc key.
  KeyDecoder decoder(true);
  decoder.feed("\x1b", 0);
  EXPECT_EQ(decoder.next(10), std::nullopt);
  decoder.feed("y", 30);
  EXPECT_EQ(decoder.next(30), ext(21));
  decoder.feed("\x1b", 100);
  decoder.feed("y", 150);  // fed late, with no next() in between to decide the Esc
  EXPECT_EQ(decoder.msUntilDecided(150), 0);
  EXPECT_EQ(decoder.next(150), chr(27));
  EXPECT_EQ(decoder.next(150), chr('y'));
  EXPECT_EQ(decoder.next(1000), std::nullopt);
}

TEST(KeyDecoder, TakesCtrlCAsTheBreakAndDropsTheKeysTypedAheadOfIt) {
  KeyDecoder decoder(true);
  EXPECT_FALSE(decoder.takeBreak());
  decoder.feed("ab", 0);
  EXPECT_EQ(decoder.next(0), chr('a'));
  decoder.feed("c\x1b[", 10);
  decoder.feed("A\x03\x03x", 20);
  EXPECT_TRUE(decoder.breakPending());
  EXPECT_TRUE(decoder.takeBreak());
  EXPECT_FALSE(decoder.takeBreak());  // one break for the Ctrl-C bytes of one read
  EXPECT_EQ(decoder.next(20), chr('x'));  // typed after the Ctrl-C: kept
  EXPECT_EQ(decoder.next(1000), std::nullopt);

  // Keys a silence decided before the Ctrl-C are dropped too.
  decoder.feed("\x1b", 100);
  decoder.feed("\x03", 500);
  EXPECT_TRUE(decoder.takeBreak());
  EXPECT_EQ(decoder.next(1000), std::nullopt);
}

TEST(KeyDecoder, DecodesUtf8ToPcCodesAndDropsCharactersThePcSetLacks) {
  struct Case {
    const char* bytes;
    Keys keys;
  };
  const Case cases[] = {
      {"\xc3\xa9", {chr(130)}},              // e acute
      {"\xc3\x87", {chr(128)}},              // C cedilla
      {"\xe2\x96\x91", {chr(176)}},          // light shade
      {"\xe2\x95\x94", {chr(201)}},          // double box corner
      {"\xc2\xa0", {chr(255)}},              // no-break space
      {"\xe2\x82\xac", {}},                  // euro sign
      {"\xf0\x9f\x98\x80x", {chr('x')}},     // an emoji
      {"\xe2\x98\xba", {}},                  // the face of code 1 is not typed as code 1
      {"\xff", {}},                          // never UTF-8
      {"\x80y", {chr('y')}},                 // stray continuation byte
      {"\xc3z", {chr('z')}},                 // broken off
      {"\xc3", {}},                          // the rest never came
  };
  for (const Case& c : cases) EXPECT_EQ(decode(c.bytes), c.keys) << shown(decode(c.bytes));

  KeyDecoder decoder(true);
  decoder.feed("\xe2\x96", 0);
  EXPECT_EQ(decoder.next(10), std::nullopt);
  decoder.feed("\x92", 20);
  EXPECT_EQ(decoder.next(20), chr(177));
}

TEST(KeyDecoder, PassesHighBytesThroughOutsideUtf8) {
  EXPECT_EQ(decode("\x82", false), Keys{chr(130)});
  EXPECT_EQ(decode("\xc3\xa9", false), (Keys{chr(0xC3), chr(0xA9)}));
  EXPECT_EQ(decode("\x1b[3~", false), Keys{ext(scanCode::del)});
}

}  // namespace
}  // namespace kolp
