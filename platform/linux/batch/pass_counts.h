#pragma once
// The screen of one directory's pass when a tree is cataloged in one run, which no one sees:
// the passes of several directories run at once, each on a thread of its own, and one progress
// line stands for all of them (written by the thread that tells the lines). At the console's
// refreshes, at most ten times a second, the pass hands its count of files indexed over to
// that line.

#include <atomic>
#include <cstdint>
#include <functional>

#include "base/program_state.h"
#include "platform/display.h"

namespace kolp {

class PassCounts : public TextDisplay {
 public:
  using Clock = std::function<std::int64_t()>;
  // `run`: the pass's state; `filesIndexed`: where its count goes, which stays the caller's.
  // The clock is the monotonic clock unless a test gives its own.
  PassCounts(const ProgramState& run, std::atomic<std::int32_t>& filesIndexed, Clock nowMs = {});

  void show(const Frame& frame) override;
  bool refreshDue() override;
  void sound(Tone) override {}
  void stopTone() override {}
  DisplayMode startMode() override { return DisplayMode::text80Mono; }
  void setMode(DisplayMode) override {}

  static constexpr int intervalMs = 100;

 private:
  const ProgramState& run_;
  std::atomic<std::int32_t>& filesIndexed_;
  Clock nowMs_;
  std::int64_t lastLookMs_ = 0;
  bool looked_ = false;
};

}  // namespace kolp
