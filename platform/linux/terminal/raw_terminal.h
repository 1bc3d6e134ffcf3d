#pragma once
// The terminal on standard input and output in raw mode: keys arrive byte by byte without
// echo, Ctrl-C among them (the terminal sends no SIGINT for it); Ctrl-Z and Ctrl-\ still
// raise their signals. The settings the terminal had are saved once and given back on every
// way out: the normal end, a break or fatal report (both end through the normal end of
// main), SIGTERM, SIGHUP and SIGQUIT (Ctrl-\; they end the run the same way), std::exit, and
// as far as possible a crash. Ctrl-Z gives the terminal back while the program is stopped and
// takes it again when it continues.
//
// The signal handlers only note what happened in flags and wake a waiting read through a
// pipe; the work is done at the next key read or screen refresh. The handlers of crashes and
// of Ctrl-Z restore the terminal themselves, with async-signal-safe calls only.

#include <optional>
#include <string>
#include <string_view>

#include "platform/linux/process/end_signals.h"

namespace kolp {

class RawTerminal {
 public:
  // Saves the terminal's settings, sets raw mode and installs the signal handlers.
  // resetBytes give the terminal its own colours and cursor back; they are written, followed
  // by a move to the row below the screen's cursor, each time the terminal is given back.
  // There is one terminal: at most one RawTerminal exists at a time.
  explicit RawTerminal(std::string_view resetBytes);
  ~RawTerminal();
  RawTerminal(const RawTerminal&) = delete;
  RawTerminal& operator=(const RawTerminal&) = delete;

  // Gives the terminal back for good: the reset bytes, the saved settings, the signal
  // handlers the program had before. Doing it again does nothing.
  void restore();

  // The screen row of the console's cursor; the terminal is given back on the row after it.
  void setCursorRow(int row);

  // True once after SIGINT (sent from outside: Ctrl-C is a key) since the last call.
  bool takeBreak();
  bool breakPending() const;
  // True once SIGTERM, SIGHUP or SIGQUIT has arrived, or the terminal has gone away.
  bool endRequested() const;
  // The signal that asked the end (SIGTERM, SIGHUP or SIGQUIT; SIGHUP too when the terminal
  // has gone away), 0 when no end was asked.
  int endSignal() const;
  // Readable once a signal asks the run to end (EndSignals::endDescriptor).
  int endDescriptor() const { return signals_.endDescriptor(); }
  // True once after the program continued from a stop (raw mode is then set again here) or
  // the window changed size: the whole screen must be drawn again.
  bool takeRedraw();
  bool redrawPending() const;

  // Waits until input arrives, a signal arrives, or timeoutMs pass (-1: as long as it takes),
  // and returns the bytes that were waiting, possibly none. Sleeps in poll(): no busy wait.
  std::string awaitInput(int timeoutMs);
  // Writes all the bytes to the terminal, in one write() unless it is interrupted. Output
  // to a terminal that has gone away is dropped.
  void writeAll(std::string_view bytes);

 private:
  EndSignals signals_;
};

struct WindowSize {
  int columns = 0;
  int rows = 0;
};

// Whether standard input and standard output are both terminals.
bool standardStreamsAreTerminals();
// The size of the terminal window on standard output; nothing when it cannot be told.
std::optional<WindowSize> terminalWindowSize();
// Whether the locale's character set is UTF-8.
bool localeIsUtf8();

}  // namespace kolp
