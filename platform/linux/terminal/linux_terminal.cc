#include "platform/linux/terminal/linux_terminal.h"

#include <cstdlib>
#include <string_view>

#include "platform/linux/process/system_clock.h"
#include "platform/linux/terminal/terminal_description.h"

namespace kolp {
namespace {

RenderStyle styleOfThisTerminal() {
  RenderStyle style;
  style.glyphs = localeIsUtf8() ? GlyphSet::utf8 : GlyphSet::ascii;
  const char* term = std::getenv("TERM");
  if (term != nullptr && std::string_view(term).substr(0, 5) == "linux") {
    style.shapes = CursorShapes::linuxConsole;
  }
  return style;
}

std::string resetBytes(const RenderStyle& style) {
  return std::string("\x1b[0m") + std::string(cursorShapeReset(style.shapes)) + "\x1b[?25h";
}

}  // namespace

std::optional<std::string> terminalProblem(std::string_view program, bool streamsAreTerminals,
                                           std::optional<std::string> typeProblem, std::optional<WindowSize> size) {
  // Without a terminal the run can still be had, in batch mode.
  if (!streamsAreTerminals) {
    return "standard input and output must be a terminal (without one: " + std::string(program) + " --batch)";
  }
  if (typeProblem) return typeProblem;
  // A window whose size cannot be told counts as 0 x 0.
  WindowSize window = size.value_or(WindowSize{});
  if (window.columns >= screenColumns && window.rows >= screenRows) return std::nullopt;
  return "needs a terminal of at least 80 columns and 25 rows (this one is " +
         std::to_string(window.columns) + " x " + std::to_string(window.rows) + ")";
}

std::optional<std::string> LinuxTerminal::whyUnusable(std::string_view program) {
  bool terminals = standardStreamsAreTerminals();
  std::optional<std::string> typeProblem;
  std::optional<WindowSize> size;
  if (terminals) {
    typeProblem = terminalTypeProblem(std::getenv("TERM"));
    size = terminalWindowSize();
  }
  std::optional<std::string> problem = terminalProblem(program, terminals, typeProblem, size);
  if (!problem) return std::nullopt;
  return std::string(program) + ": " + *problem;
}

LinuxTerminal::LinuxTerminal()
    : style_(styleOfThisTerminal()),
      raw_(resetBytes(style_)),
      decoder_(style_.glyphs == GlyphSet::utf8),
      keeper_(style_) {}

LinuxTerminal::~LinuxTerminal() { raw_.restore(); }

void LinuxTerminal::send(const std::string& bytes) {
  raw_.writeAll(bytes);
  if (const Frame* sent = keeper_.sent()) raw_.setCursorRow(sent->cursorRow);
}

void LinuxTerminal::show(const Frame& frame) {
  noticeLostScreen();
  send(keeper_.showNow(frame, monotonicMs()));
}

bool LinuxTerminal::refreshDue() { return raw_.redrawPending() || keeper_.refreshDue(monotonicMs()); }

// A terminal has one sound, its bell; it stands in for both tones and cannot be cut short.
void LinuxTerminal::sound(Tone) { raw_.writeAll("\a"); }

void LinuxTerminal::stopTone() {}

// The terminal counts as being in the program's 80 x 25 text mode from the start, so setting
// that mode changes nothing visible, and the normal end, finding the start mode unchanged,
// leaves the closing screen on the terminal as the other ends do.
DisplayMode LinuxTerminal::startMode() { return DisplayMode::text80Mono; }

void LinuxTerminal::setMode(DisplayMode mode) { mode_ = mode; }

// After a stop or a change of window size the terminal's screen is unknown, and the window
// may no longer hold the screen: a size that cannot be told is taken to be big enough.
bool LinuxTerminal::noticeLostScreen() {
  if (!raw_.takeRedraw()) return false;
  std::optional<WindowSize> size = terminalWindowSize();
  bool holds = !size || (size->columns >= screenColumns && size->rows >= screenRows);
  send(keeper_.screenLost(holds));
  return true;
}

void LinuxTerminal::redrawIfDue() {
  if (!noticeLostScreen()) return;
  if (const Frame* sent = keeper_.sent()) send(keeper_.showNow(*sent, monotonicMs()));
}

void LinuxTerminal::readInput(int timeoutMs) {
  std::string bytes = raw_.awaitInput(timeoutMs);
  decoder_.feed(bytes, monotonicMs());
}

bool LinuxTerminal::breakPending() const { return raw_.breakPending() || decoder_.breakPending(); }

std::optional<PcKey> LinuxTerminal::pollKey() {
  redrawIfDue();
  if (auto key = decoder_.next(monotonicMs())) return key;
  if (breakPending() || raw_.endRequested()) return std::nullopt;
  // No key yet: sleep a little in wait for one, so that a loop of polls costs nothing.
  int wait = decoder_.msUntilDecided(monotonicMs());
  if (wait < 0 || wait > pollWaitMs) wait = pollWaitMs;
  readInput(wait);
  // A Ctrl-C in what was just read comes before the keys typed after it.
  if (breakPending()) return std::nullopt;
  return decoder_.next(monotonicMs());
}

std::optional<PcKey> LinuxTerminal::waitKey() {
  for (;;) {
    redrawIfDue();
    if (breakPending() || raw_.endRequested()) return std::nullopt;
    if (auto key = decoder_.next(monotonicMs())) return key;
    // Sleeps until a byte or a signal comes, or a pending Esc is decided.
    readInput(decoder_.msUntilDecided(monotonicMs()));
  }
}

// The Ctrl-C key (read by the key decoder) and a SIGINT from outside are both the break.
bool LinuxTerminal::takeBreak() {
  bool signalled = raw_.takeBreak();
  bool typed = decoder_.takeBreak();
  return signalled || typed;
}

bool LinuxTerminal::endRequested() { return raw_.endRequested(); }

}  // namespace kolp
