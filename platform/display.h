#pragma once
// The text display the console draws on: 25 rows of 80 cells, a cursor, a border colour,
// two tones, and a display mode that the program may change and the normal end restores.

#include <array>
#include <cstdint>

namespace kolp {

constexpr int screenRows = 25;
constexpr int screenColumns = 80;

// One screen cell: a PC character code and its attribute byte (bits 0-3 foreground,
// bits 4-6 background, bit 7 blink).
struct Cell {
  std::uint8_t code = ' ';
  std::uint8_t attribute = 0x07;
  bool operator==(const Cell&) const = default;
};

enum class CursorShape { normal, insert };

// What the display shows at one moment. Rows and columns count from 1.
struct Frame {
  std::array<Cell, screenRows * screenColumns> cells{};
  int cursorRow = 1;
  int cursorColumn = 1;
  bool cursorVisible = false;
  CursorShape cursorShape = CursorShape::normal;
  int border = 0;

  Cell& at(int row, int column) { return cells[(row - 1) * screenColumns + (column - 1)]; }
  const Cell& at(int row, int column) const { return cells[(row - 1) * screenColumns + (column - 1)]; }
  bool operator==(const Frame&) const = default;
};

enum class Tone { bell, error };

// PC display modes the console knows: 2 is 80 x 25 text without colour burst, 3 the same with it.
enum class DisplayMode { text80Mono = 2, text80Color = 3 };

class TextDisplay {
 public:
  virtual ~TextDisplay() = default;
  // Shows the frame now (a terminal sends only what changed since the last frame shown).
  virtual void show(const Frame& frame) = 0;
  // True when enough time has passed since the last show that long work should show the
  // screen again (about 60 times a second on a terminal). Must be cheap: it is asked often.
  virtual bool refreshDue() = 0;
  // Starts a tone; it plays while the program goes on.
  virtual void sound(Tone tone) = 0;
  // Silences a tone that is still sounding.
  virtual void stopTone() = 0;
  // The display mode the display had when the program started.
  virtual DisplayMode startMode() = 0;
  // Sets a display mode (the screen content is the console's business).
  virtual void setMode(DisplayMode mode) = 0;
};

}  // namespace kolp
