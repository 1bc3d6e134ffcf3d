#include "platform/linux/terminal/ansi_renderer.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace kolp {
namespace {

constexpr const char* hide = "\x1b[?25l";
constexpr const char* show = "\x1b[?25h";
constexpr RenderStyle utf8Style{GlyphSet::utf8, CursorShapes::decscusr};

int count(const std::string& haystack, const std::string& needle) {
  int n = 0;
  for (auto at = haystack.find(needle); at != std::string::npos; at = haystack.find(needle, at + 1)) ++n;
  return n;
}

void put(Frame& frame, int row, int column, std::string_view text, std::uint8_t attribute = 0x07) {
  for (char c : text) frame.at(row, column++) = Cell{static_cast<std::uint8_t>(c), attribute};
}

TEST(AnsiRenderer, IdenticalFramesAndBorderOnlyChangesSendNothing) {
  Frame a;
  put(a, 3, 5, "HELLO");
  a.cursorVisible = true;
  Frame b = a;
  EXPECT_EQ(renderFrame(&a, b, utf8Style), "");
  b.border = 9;  // a terminal has no border to colour
  EXPECT_EQ(renderFrame(&a, b, utf8Style), "");
}

TEST(AnsiRenderer, SendsOnlyTheChangedCellsWithOneMoveAndOneSgrPerRun) {
  Frame before;
  put(before, 10, 1, "ABCDEFGH");
  Frame after = before;
  put(after, 10, 3, "xyz");          // one run of three cells, same attribute
  put(after, 12, 78, "pq", 0x1E);    // another run, yellow on blue
  EXPECT_EQ(renderFrame(&before, after, utf8Style),
            std::string(hide) + "\x1b[10;3H\x1b[0;37;40mxyz" + "\x1b[12;78H\x1b[0;93;44mpq");
}

TEST(AnsiRenderer, ChangesAttributeWithinARunWithoutMovingTheCursor) {
  Frame before;
  Frame after;
  put(after, 1, 1, "ab", 0x07);
  put(after, 1, 3, "cd", 0x4F);
  put(after, 1, 5, "e", 0x07);
  EXPECT_EQ(renderFrame(&before, after, utf8Style),
            std::string(hide) + "\x1b[1;1H\x1b[0;37;40mab\x1b[0;97;41mcd\x1b[0;37;40me");
}

TEST(AnsiRenderer, PlacesTheFirstCellOfARowAfterColumnEightyExplicitly) {
  Frame before;
  Frame after;
  put(after, 4, 80, "X");
  put(after, 5, 1, "Y");
  // A wider window would not wrap there; the row change is a move of its own.
  EXPECT_EQ(renderFrame(&before, after, utf8Style),
            std::string(hide) + "\x1b[4;80H\x1b[0;37;40mX\x1b[5;1HY");
}

TEST(AnsiRenderer, FullRedrawClearsTheWindowAndSendsEveryCellRowByRow) {
  Frame frame;
  put(frame, 25, 80, "Z", 0x1F);
  std::string out = renderFrame(nullptr, frame, utf8Style);
  EXPECT_EQ(out.rfind(std::string(hide) + "\x1b[0m\x1b[2J\x1b[1;1H\x1b[0;37;40m", 0), 0u);
  for (int row = 1; row <= screenRows; ++row) {
    EXPECT_EQ(count(out, "\x1b[" + std::to_string(row) + ";1H"), 1) << "row " << row;
  }
  EXPECT_EQ(count(out, "\x1b[0;37;40m"), 1);
  EXPECT_EQ(count(out, "\x1b[0;97;44mZ"), 1);
  EXPECT_EQ(count(out, " "), screenRows * screenColumns - 1);
  EXPECT_EQ(count(out, show), 0);  // the frame's cursor is hidden
}

TEST(AnsiRenderer, MapsPcColoursToAnsiColours) {
  struct Case {
    std::uint8_t attribute;
    const char* sgr;
  };
  const Case cases[] = {
      {0x07, "\x1b[0;37;40m"},    // light grey on black
      {0x01, "\x1b[0;34;40m"},    // PC blue is ANSI 4
      {0x02, "\x1b[0;32;40m"},    // green stays 2
      {0x03, "\x1b[0;36;40m"},    // PC cyan is ANSI 6
      {0x04, "\x1b[0;31;40m"},    // PC red is ANSI 1
      {0x05, "\x1b[0;35;40m"},    // magenta stays 5
      {0x06, "\x1b[0;33;40m"},    // PC brown is ANSI 3
      {0x08, "\x1b[0;90;40m"},    // dark grey
      {0x09, "\x1b[0;94;40m"},    // light blue
      {0x0C, "\x1b[0;91;40m"},    // light red
      {0x0E, "\x1b[0;93;40m"},    // yellow
      {0x0F, "\x1b[0;97;40m"},    // bright white
      {0x10, "\x1b[0;30;44m"},    // blue background
      {0x40, "\x1b[0;30;41m"},    // red background
      {0x60, "\x1b[0;30;43m"},    // brown background
      {0x1E, "\x1b[0;93;44m"},    // the colour screen's yellow on blue
      {0x8F, "\x1b[0;97;40;5m"},  // bit 7 blinks
      {0xF0, "\x1b[0;30;47;5m"},
  };
  for (const Case& c : cases) EXPECT_EQ(attributeSgr(c.attribute), c.sgr) << int(c.attribute);
}

TEST(AnsiRenderer, ShowsPcGlyphsInUtf8AndAsciiStandIns) {
  struct Case {
    std::uint8_t code;
    const char* utf8;
    char ascii;
  };
  const Case cases[] = {
      {0, " ", ' '},          {1, "\u263A", 'o'},   {3, "\u2665", '*'},   {8, "\u25D8", '#'},
      {10, "\u25D9", '#'},    {13, "\u266A", '?'},  {24, "\u2191", '^'},  {27, "\u2190", '<'},
      {'A', "A", 'A'},        {'~', "~", '~'},      {127, "\u2302", '?'}, {128, "\u00C7", 'C'},
      {130, "\u00E9", 'e'},   {154, "\u00DC", 'U'}, {158, "\u20A7", 'P'}, {176, "\u2591", '#'},
      {178, "\u2593", '#'},   {179, "\u2502", '|'}, {186, "\u2551", '|'}, {196, "\u2500", '-'},
      {205, "\u2550", '-'},   {201, "\u2554", '+'}, {218, "\u250C", '+'}, {219, "\u2588", '#'},
      {223, "\u2580", '#'},   {224, "\u03B1", 'a'}, {225, "\u00DF", 'B'}, {227, "\u03C0", 'p'},
      {236, "\u221E", '?'},   {248, "\u00B0", 'o'}, {253, "\u00B2", '2'}, {254, "\u25A0", '#'},
      {255, "\u00A0", ' '},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pcGlyph(c.code, GlyphSet::utf8), c.utf8) << int(c.code);
    EXPECT_EQ(pcGlyph(c.code, GlyphSet::ascii), std::string(1, c.ascii)) << int(c.code);
  }
}

TEST(AnsiRenderer, GlyphTableHasOnePictureForEachCodeAndNoControlBytes) {
  std::set<std::string> seen;
  for (int code = 1; code < 256; ++code) {
    std::string_view g = pcGlyph(static_cast<std::uint8_t>(code), GlyphSet::utf8);
    EXPECT_TRUE(seen.insert(std::string(g)).second) << "code " << code << " repeats a glyph";
    for (char b : g) {
      auto u = static_cast<unsigned char>(b);
      EXPECT_FALSE(u < 0x20 || u == 0x7F) << "code " << code;
    }
    std::string_view a = pcGlyph(static_cast<std::uint8_t>(code), GlyphSet::ascii);
    ASSERT_EQ(a.size(), 1u) << "code " << code;
    EXPECT_TRUE(a[0] >= 0x20 && a[0] < 0x7F) << "code " << code;
  }
}

TEST(AnsiRenderer, AsciiFallbackFrameHasOnlyPrintableBytes) {
  Frame before;
  Frame after;
  for (int code = 0; code < 256; ++code) {
    after.at(1 + code / 80, 1 + code % 80) = Cell{static_cast<std::uint8_t>(code), 0x07};
  }
  std::string out = renderFrame(&before, after, RenderStyle{GlyphSet::ascii, CursorShapes::decscusr});
  for (char b : out) {
    auto u = static_cast<unsigned char>(b);
    EXPECT_TRUE(u == 0x1B || (u >= 0x20 && u < 0x7F)) << int(u);
  }
}

TEST(AnsiRenderer, GivesBackTheHighCodesOfTypedCharactersOnly) {
  for (int code = 128; code < 256; ++code) {
    std::string_view g = pcGlyph(static_cast<std::uint8_t>(code), GlyphSet::utf8);
    // Decode the glyph's UTF-8 back to its character.
    char32_t c = static_cast<unsigned char>(g[0]);
    if (g.size() == 2) c = ((c & 0x1F) << 6) | (g[1] & 0x3F);
    if (g.size() == 3) c = ((c & 0x0F) << 12) | ((g[1] & 0x3F) << 6) | (g[2] & 0x3F);
    EXPECT_EQ(pcCodeOfCharacter(c), static_cast<std::uint8_t>(code)) << code;
  }
  EXPECT_EQ(pcCodeOfCharacter(U'\u263A'), std::nullopt);  // code 1 is a key, not a letter
  EXPECT_EQ(pcCodeOfCharacter(U'\u2190'), std::nullopt);  // code 27 would be Esc
  EXPECT_EQ(pcCodeOfCharacter(U'\u2302'), std::nullopt);  // code 127 would be Del
  EXPECT_EQ(pcCodeOfCharacter(U'A'), std::nullopt);
  EXPECT_EQ(pcCodeOfCharacter(U'\u20AC'), std::nullopt);  // no euro sign on the PC
}

TEST(AnsiRenderer, HidesTheCursorWhileDrawingAndPlacesItAfter) {
  Frame before;
  Frame after;
  put(after, 7, 1, "Name? ");  // the blank was there already and is not sent
  after.cursorVisible = true;
  after.cursorRow = 7;
  after.cursorColumn = 7;
  EXPECT_EQ(renderFrame(&before, after, utf8Style),
            std::string(hide) + "\x1b[7;1H\x1b[0;37;40mName?" + "\x1b[7;7H\x1b[3 q" + show);

  // Typing moves it: hidden, the cell drawn, placed again; the shape is already known.
  Frame typed = after;
  put(typed, 7, 7, "y");
  typed.cursorColumn = 8;
  EXPECT_EQ(renderFrame(&after, typed, utf8Style),
            std::string(hide) + "\x1b[7;7H\x1b[0;37;40my\x1b[7;8H" + show);

  // Insert mode changes only the shape.
  Frame inserting = typed;
  inserting.cursorShape = CursorShape::insert;
  EXPECT_EQ(renderFrame(&typed, inserting, utf8Style),
            std::string(hide) + "\x1b[7;8H\x1b[1 q" + show);

  // Taking the key hides it again and nothing is shown.
  Frame taken = inserting;
  taken.cursorVisible = false;
  EXPECT_EQ(renderFrame(&inserting, taken, utf8Style), hide);
}

TEST(AnsiRenderer, UsesTheLinuxConsolesOwnCursorShapes) {
  const RenderStyle console{GlyphSet::utf8, CursorShapes::linuxConsole};
  Frame hidden;
  Frame normal = hidden;
  normal.cursorVisible = true;
  EXPECT_EQ(renderFrame(&hidden, normal, console), std::string(hide) + "\x1b[1;1H\x1b[?2c" + show);
  Frame inserting = normal;
  inserting.cursorShape = CursorShape::insert;
  EXPECT_EQ(renderFrame(&normal, inserting, console), std::string(hide) + "\x1b[1;1H\x1b[?4c" + show);
}

}  // namespace
}  // namespace kolp
