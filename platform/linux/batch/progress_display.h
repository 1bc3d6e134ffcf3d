#pragma once
// The screen in batch mode, which no one sees. The console's refreshes during long work are
// the moments to bring the progress line up to date: where standard error is a terminal, the
// line there gives the index pass's counts in the words of the count line, read from the run's
// ProgramState, rewritten in place at most ten times a second and cleared at the end.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "base/program_state.h"
#include "platform/display.h"

namespace kolp {

// Where the progress line goes: nowhere (standard error is no terminal); to a terminal that
// erases the rest of a line with the ANSI sequence; or to one that has no such erase (TERM=dumb,
// an editor's shell buffer), where the line is rewritten with a carriage return alone and
// blanks cover what a longer old line left.
enum class ProgressLineKind { none, erasing, plain };

// The bytes that bring the progress line from `shown` to `next`; an empty `next` clears it,
// leaving the cursor at the start of the line.
std::string progressRewrite(std::string_view shown, std::string_view next, ProgressLineKind kind);

// One progress line, rewritten in place and cleared at the end.
class ProgressLine {
 public:
  using Writer = std::function<void(std::string_view bytes)>;
  // The writer is standard error unless a test gives its own.
  explicit ProgressLine(ProgressLineKind kind, Writer write = {});
  // Clears the line.
  ~ProgressLine();
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  // Shows `next` in the place of what the line shows; nothing where the line goes nowhere.
  void show(const std::string& next);
  // Clears the line, so that what is written next starts on a clean line.
  void clear() { show(""); }
  ProgressLineKind kind() const { return kind_; }

 private:
  ProgressLineKind kind_;
  Writer write_;
  std::string shown_;
};

class ProgressDisplay : public TextDisplay {
 public:
  using Writer = ProgressLine::Writer;
  using Clock = std::function<std::int64_t()>;

  // `run`: the run's state, whose counts the line shows; `label`: the directory's name in the
  // lines (see batch_lines.h), empty for none. The writer and the clock are standard error and
  // the monotonic clock unless a test gives its own.
  ProgressDisplay(const ProgramState& run, std::string label, ProgressLineKind kind, Writer write = {},
                  Clock nowMs = {});
  // Clears the progress line.
  ~ProgressDisplay() override;
  ProgressDisplay(const ProgressDisplay&) = delete;
  ProgressDisplay& operator=(const ProgressDisplay&) = delete;

  // The frame is not looked at: the line is made from the run's counts, once the index pass
  // has counted a line.
  void show(const Frame& frame) override;
  bool refreshDue() override;
  void sound(Tone) override {}
  void stopTone() override {}
  DisplayMode startMode() override { return DisplayMode::text80Mono; }
  void setMode(DisplayMode) override {}

  // Clears the progress line, so that what is written next starts on a clean line.
  void clear() { line_.clear(); }

  // Between two progress lines at least this long passes.
  static constexpr int intervalMs = 100;

 private:
  const ProgramState& run_;
  std::string label_;
  ProgressLine line_;
  Clock nowMs_;
  std::int64_t lastLookMs_ = 0;
  bool looked_ = false;
};

}  // namespace kolp
