#include "platform/linux/terminal/ansi_renderer.h"

#include <array>
#include <map>

namespace kolp {
namespace {

struct Glyph {
  char32_t unicode;
  char ascii;
};

// The PC character set's pictures for the codes outside printable ASCII. Codes 32-126 are
// ASCII itself. Code 0 shows as a blank, as the PC screen showed it. The ASCII stand-ins are
// for terminals whose locale is not UTF-8: letters lose their accents, box lines become
// '|', '-' and '+', shades and blocks '#', and whatever has no likeness '?'.
constexpr Glyph lowGlyphs[32] = {
    {U' ', ' '},      {U'\u263A', 'o'}, {U'\u263B', 'o'}, {U'\u2665', '*'}, {U'\u2666', '*'},
    {U'\u2663', '*'}, {U'\u2660', '*'}, {U'\u2022', '.'}, {U'\u25D8', '#'}, {U'\u25CB', 'o'},
    {U'\u25D9', '#'}, {U'\u2642', '?'}, {U'\u2640', '?'}, {U'\u266A', '?'}, {U'\u266B', '?'},
    {U'\u263C', '*'}, {U'\u25BA', '>'}, {U'\u25C4', '<'}, {U'\u2195', '|'}, {U'\u203C', '!'},
    {U'\u00B6', 'P'}, {U'\u00A7', 'S'}, {U'\u25AC', '-'}, {U'\u21A8', '|'}, {U'\u2191', '^'},
    {U'\u2193', 'v'}, {U'\u2192', '>'}, {U'\u2190', '<'}, {U'\u221F', 'L'}, {U'\u2194', '-'},
    {U'\u25B2', '^'}, {U'\u25BC', 'v'},
};

constexpr Glyph deleteGlyph = {U'\u2302', '?'};  // code 127, the little house

constexpr Glyph highGlyphs[128] = {
    // 128-143: accented capitals and small letters
    {U'\u00C7', 'C'}, {U'\u00FC', 'u'}, {U'\u00E9', 'e'}, {U'\u00E2', 'a'}, {U'\u00E4', 'a'},
    {U'\u00E0', 'a'}, {U'\u00E5', 'a'}, {U'\u00E7', 'c'}, {U'\u00EA', 'e'}, {U'\u00EB', 'e'},
    {U'\u00E8', 'e'}, {U'\u00EF', 'i'}, {U'\u00EE', 'i'}, {U'\u00EC', 'i'}, {U'\u00C4', 'A'},
    {U'\u00C5', 'A'},
    // 144-159
    {U'\u00C9', 'E'}, {U'\u00E6', 'a'}, {U'\u00C6', 'A'}, {U'\u00F4', 'o'}, {U'\u00F6', 'o'},
    {U'\u00F2', 'o'}, {U'\u00FB', 'u'}, {U'\u00F9', 'u'}, {U'\u00FF', 'y'}, {U'\u00D6', 'O'},
    {U'\u00DC', 'U'}, {U'\u00A2', 'c'}, {U'\u00A3', 'L'}, {U'\u00A5', 'Y'}, {U'\u20A7', 'P'},
    {U'\u0192', 'f'},
    // 160-175
    {U'\u00E1', 'a'}, {U'\u00ED', 'i'}, {U'\u00F3', 'o'}, {U'\u00FA', 'u'}, {U'\u00F1', 'n'},
    {U'\u00D1', 'N'}, {U'\u00AA', 'a'}, {U'\u00BA', 'o'}, {U'\u00BF', '?'}, {U'\u2310', '-'},
    {U'\u00AC', '-'}, {U'\u00BD', '?'}, {U'\u00BC', '?'}, {U'\u00A1', '!'}, {U'\u00AB', '<'},
    {U'\u00BB', '>'},
    // 176-191: shades, then single and double box lines
    {U'\u2591', '#'}, {U'\u2592', '#'}, {U'\u2593', '#'}, {U'\u2502', '|'}, {U'\u2524', '+'},
    {U'\u2561', '+'}, {U'\u2562', '+'}, {U'\u2556', '+'}, {U'\u2555', '+'}, {U'\u2563', '+'},
    {U'\u2551', '|'}, {U'\u2557', '+'}, {U'\u255D', '+'}, {U'\u255C', '+'}, {U'\u255B', '+'},
    {U'\u2510', '+'},
    // 192-207
    {U'\u2514', '+'}, {U'\u2534', '+'}, {U'\u252C', '+'}, {U'\u251C', '+'}, {U'\u2500', '-'},
    {U'\u253C', '+'}, {U'\u255E', '+'}, {U'\u255F', '+'}, {U'\u255A', '+'}, {U'\u2554', '+'},
    {U'\u2569', '+'}, {U'\u2566', '+'}, {U'\u2560', '+'}, {U'\u2550', '-'}, {U'\u256C', '+'},
    {U'\u2567', '+'},
    // 208-223: box lines, then blocks
    {U'\u2568', '+'}, {U'\u2564', '+'}, {U'\u2565', '+'}, {U'\u2559', '+'}, {U'\u2558', '+'},
    {U'\u2552', '+'}, {U'\u2553', '+'}, {U'\u256B', '+'}, {U'\u256A', '+'}, {U'\u2518', '+'},
    {U'\u250C', '+'}, {U'\u2588', '#'}, {U'\u2584', '#'}, {U'\u258C', '#'}, {U'\u2590', '#'},
    {U'\u2580', '#'},
    // 224-239: Greek letters and mathematics
    {U'\u03B1', 'a'}, {U'\u00DF', 'B'}, {U'\u0393', 'G'}, {U'\u03C0', 'p'}, {U'\u03A3', 'S'},
    {U'\u03C3', 's'}, {U'\u00B5', 'u'}, {U'\u03C4', 't'}, {U'\u03A6', 'F'}, {U'\u0398', 'O'},
    {U'\u03A9', 'O'}, {U'\u03B4', 'd'}, {U'\u221E', '?'}, {U'\u03C6', 'f'}, {U'\u03B5', 'e'},
    {U'\u2229', 'n'},
    // 240-255
    {U'\u2261', '='}, {U'\u00B1', '?'}, {U'\u2265', '>'}, {U'\u2264', '<'}, {U'\u2320', '?'},
    {U'\u2321', '?'}, {U'\u00F7', '/'}, {U'\u2248', '~'}, {U'\u00B0', 'o'}, {U'\u2219', '.'},
    {U'\u00B7', '.'}, {U'\u221A', 'v'}, {U'\u207F', 'n'}, {U'\u00B2', '2'}, {U'\u25A0', '#'},
    {U'\u00A0', ' '},
};

Glyph glyphOf(std::uint8_t code) {
  if (code < 32) return lowGlyphs[code];
  if (code == 127) return deleteGlyph;
  if (code > 127) return highGlyphs[code - 128];
  return {static_cast<char32_t>(code), static_cast<char>(code)};
}

std::string utf8(char32_t c) {
  std::string out;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    // Every glyph of the PC set lies in the Basic Multilingual Plane.
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

struct GlyphTables {
  std::array<std::string, 256> utf8Glyphs;
  std::array<std::string, 256> asciiGlyphs;
  std::map<char32_t, std::uint8_t> highCodes;
};

const GlyphTables& tables() {
  static const GlyphTables built = [] {
    GlyphTables t;
    for (int code = 0; code < 256; ++code) {
      Glyph g = glyphOf(static_cast<std::uint8_t>(code));
      t.utf8Glyphs[code] = utf8(g.unicode);
      t.asciiGlyphs[code] = std::string(1, g.ascii);
      if (code >= 128) t.highCodes.emplace(g.unicode, static_cast<std::uint8_t>(code));
    }
    return t;
  }();
  return built;
}

// PC colours count blue as bit 0 and red as bit 2; ANSI colours the other way round.
int ansiColor(int pcColor) { return ((pcColor & 1) << 2) | (pcColor & 2) | ((pcColor & 4) >> 2); }

// The border, the frame around the PC's text area, has no counterpart in a terminal window;
// it is not shown, and a frame that differs only in its border needs no bytes.
bool sameScreen(const Frame& a, const Frame& b) {
  return a.cells == b.cells && a.cursorRow == b.cursorRow && a.cursorColumn == b.cursorColumn &&
         a.cursorVisible == b.cursorVisible && a.cursorShape == b.cursorShape;
}

}  // namespace

std::string_view pcGlyph(std::uint8_t code, GlyphSet glyphs) {
  const GlyphTables& t = tables();
  return glyphs == GlyphSet::utf8 ? t.utf8Glyphs[code] : t.asciiGlyphs[code];
}

std::optional<std::uint8_t> pcCodeOfCharacter(char32_t character) {
  const auto& codes = tables().highCodes;
  auto found = codes.find(character);
  if (found == codes.end()) return std::nullopt;
  return found->second;
}

std::string attributeSgr(std::uint8_t attribute) {
  // Bright foregrounds (8-15) use the aixterm bright colours 90-97 rather than bold, which
  // many terminals draw as a heavier font instead of a lighter colour. Backgrounds have only
  // the eight dark colours; bit 7 is blinking.
  int foreground = attribute & 0x0F;
  int background = (attribute >> 4) & 0x07;
  int foregroundSgr = foreground < 8 ? 30 + ansiColor(foreground) : 90 + ansiColor(foreground - 8);
  std::string out = "\x1b[0;" + std::to_string(foregroundSgr) + ";" +
                    std::to_string(40 + ansiColor(background));
  if (attribute & 0x80) out += ";5";
  out += "m";
  return out;
}

std::string_view cursorShapeSequence(CursorShape shape, CursorShapes shapes) {
  // The PC's overwrite cursor is a thin blinking line at the foot of the cell, its insert
  // cursor a half-height block. DECSCUSR has a blinking underline and a blinking full block;
  // the Linux console has both PC shapes (2 underline, 4 lower half).
  bool insert = shape == CursorShape::insert;
  if (shapes == CursorShapes::linuxConsole) return insert ? "\x1b[?4c" : "\x1b[?2c";
  return insert ? "\x1b[1 q" : "\x1b[3 q";
}

std::string_view cursorShapeReset(CursorShapes shapes) {
  return shapes == CursorShapes::linuxConsole ? "\x1b[?0c" : "\x1b[0 q";
}

std::string cursorMove(int row, int column) {
  return "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H";
}

std::string renderFrame(const Frame* previous, const Frame& next, RenderStyle style) {
  if (previous != nullptr && sameScreen(*previous, next)) return {};
  std::string out = "\x1b[?25l";
  // A window larger than 80 x 25 keeps the terminal's own colours outside the screen.
  if (previous == nullptr) out += "\x1b[0m\x1b[2J";

  // Where the terminal's cursor stands and which attribute it writes with; 0 and -1 mean
  // unknown, so the first changed cell always gets its move and its SGR.
  int atRow = 0;
  int atColumn = 0;
  int attribute = -1;
  for (int row = 1; row <= screenRows; ++row) {
    for (int column = 1; column <= screenColumns; ++column) {
      const Cell& cell = next.at(row, column);
      if (previous != nullptr && previous->at(row, column) == cell) continue;
      if (row != atRow || column != atColumn) out += cursorMove(row, column);
      if (cell.attribute != attribute) {
        out += attributeSgr(cell.attribute);
        attribute = cell.attribute;
      }
      out += pcGlyph(cell.code, style.glyphs);
      // After column 80 the terminal either waits to wrap or stands in column 81 of a wider
      // window; the next cell is placed explicitly either way.
      atRow = column < screenColumns ? row : 0;
      atColumn = column + 1;
    }
  }

  if (next.cursorVisible) {
    out += cursorMove(next.cursorRow, next.cursorColumn);
    bool shapeKnown = previous != nullptr && previous->cursorVisible &&
                      previous->cursorShape == next.cursorShape;
    if (!shapeKnown) out += cursorShapeSequence(next.cursorShape, style.shapes);
    out += "\x1b[?25h";
  }
  return out;
}

}  // namespace kolp
