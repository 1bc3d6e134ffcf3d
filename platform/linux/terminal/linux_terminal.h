#pragma once
// The program's screen and keyboard on a Linux terminal. The 80 x 25 screen is drawn at the
// top left of the window; keys are read from the terminal in raw mode and turned into PC keys.
// The Ctrl-C key is the terminal's Ctrl-Break, and so is a SIGINT sent from outside; SIGTERM
// and SIGHUP ask the program to end.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/display.h"
#include "platform/keyboard.h"
#include "platform/linux/terminal/ansi_renderer.h"
#include "platform/linux/terminal/key_decoder.h"
#include "platform/linux/terminal/raw_terminal.h"
#include "platform/linux/terminal/screen_keeper.h"

namespace kolp {

// What the program of this name lacks to run with these standard streams, this terminal type
// (the words of terminalTypeProblem, or nothing) and this window, or nothing when it lacks
// nothing.
std::optional<std::string> terminalProblem(std::string_view program, bool streamsAreTerminals,
                                           std::optional<std::string> typeProblem, std::optional<WindowSize> size);

class LinuxTerminal : public TextDisplay, public Keyboard {
 public:
  // Asked by main before anything else happens: standard input and output must be a
  // terminal that can move its cursor, of at least 80 columns and 25 rows. The one-line
  // message, for standard error, begins with the name of the program that asks.
  static std::optional<std::string> whyUnusable(std::string_view program);

  // Takes the terminal: raw mode and the signal handlers. Nothing is drawn until show().
  LinuxTerminal();
  // Gives the terminal back: its own colours and cursor, the cursor on the row after the
  // screen cursor's row, the settings it had.
  ~LinuxTerminal() override;

  void show(const Frame& frame) override;
  bool refreshDue() override;
  void sound(Tone tone) override;
  void stopTone() override;
  DisplayMode startMode() override;
  void setMode(DisplayMode mode) override;

  std::optional<PcKey> pollKey() override;
  std::optional<PcKey> waitKey() override;
  bool takeBreak() override;
  bool endRequested() override;
  // The signal that asked the run to end (see RawTerminal::endSignal), 0 when none did.
  int endSignal() const { return raw_.endSignal(); }
  // Readable once a signal asks the run to end (EndSignals::endDescriptor).
  int endDescriptor() const { return raw_.endDescriptor(); }

  // A frame shown within this long of the last one makes refreshDue false.
  static constexpr int refreshIntervalMs = ScreenKeeper::refreshIntervalMs;
  // How long pollKey sleeps in wait for a key when none is there.
  static constexpr int pollWaitMs = 50;

 private:
  // Takes a pending redraw (after a stop or a change of window size) to the keeper; false when
  // there was none.
  bool noticeLostScreen();
  void redrawIfDue();
  bool breakPending() const;
  void readInput(int timeoutMs);

  void send(const std::string& bytes);

  RenderStyle style_;
  RawTerminal raw_;
  KeyDecoder decoder_;
  ScreenKeeper keeper_;
  DisplayMode mode_ = DisplayMode::text80Mono;
};

}  // namespace kolp
