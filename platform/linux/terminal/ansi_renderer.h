#pragma once
// Turns console frames into the bytes a terminal needs to show them: ANSI cursor moves, SGR
// colours and the PC character set's glyphs in UTF-8 (or plain ASCII stand-ins). The 80 x 25
// screen stands at the top left of the terminal window.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/display.h"

namespace kolp {

// How the terminal shows characters outside printable ASCII.
enum class GlyphSet { utf8, ascii };

// How the terminal is told the cursor's shape: the DECSCUSR sequence of xterm, tmux and most
// emulators, or the Linux console's own (which would print DECSCUSR's final letter).
enum class CursorShapes { decscusr, linuxConsole };

struct RenderStyle {
  GlyphSet glyphs = GlyphSet::utf8;
  CursorShapes shapes = CursorShapes::decscusr;
};

// The bytes that bring a terminal showing `previous` to `next`. With no previous frame (the
// screen is unknown: the first frame, after a resize or a return from suspension) the window
// is cleared and every cell is sent. The cursor is hidden while cells are drawn, then placed
// and shown when the next frame's cursor is visible. Identical frames give the empty string.
std::string renderFrame(const Frame* previous, const Frame& next, RenderStyle style);

// What the terminal shows for one PC character code: its UTF-8 glyph, or a one-byte ASCII
// stand-in. Never a control byte.
std::string_view pcGlyph(std::uint8_t code, GlyphSet glyphs);

// The PC code 128-255 whose glyph is this Unicode character, if there is one. Typed text uses
// it; the glyphs of codes 1-31 and 127 are not given back, since those codes are editing keys.
std::optional<std::uint8_t> pcCodeOfCharacter(char32_t character);

// The SGR sequence that selects a cell attribute (PC colours and blink) from a clean state.
std::string attributeSgr(std::uint8_t attribute);

// The sequence that sets a cursor shape, and the one that gives the terminal its own back.
std::string_view cursorShapeSequence(CursorShape shape, CursorShapes shapes);
std::string_view cursorShapeReset(CursorShapes shapes);

// Moves the terminal cursor to a row and column (from 1).
std::string cursorMove(int row, int column);

}  // namespace kolp
