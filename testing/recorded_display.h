#pragma once
// A display for tests: keeps the frames it is shown, the tones and the mode changes.

#include <string>
#include <vector>

#include "platform/display.h"

namespace kolp {

// The 80 characters of a row of a frame (codes as bytes).
std::string rowText(const Frame& frame, int row);

class RecordedDisplay : public TextDisplay {
 public:
  explicit RecordedDisplay(DisplayMode startMode = DisplayMode::text80Mono) : startMode_(startMode) {}

  const Frame& lastFrame() const { return last_; }
  int framesShown() const { return framesShown_; }
  std::string rowText(int row) const { return kolp::rowText(last_, row); }
  const std::vector<Tone>& tones() const { return tones_; }
  int tonesStopped() const { return tonesStopped_; }
  const std::vector<DisplayMode>& modesSet() const { return modesSet_; }
  // Makes refreshDue answer true (it answers false unless told otherwise).
  void setRefreshDue(bool due) { refreshDue_ = due; }

  void show(const Frame& frame) override { last_ = frame; ++framesShown_; }
  bool refreshDue() override { return refreshDue_; }
  void sound(Tone tone) override { tones_.push_back(tone); }
  void stopTone() override { ++tonesStopped_; }
  DisplayMode startMode() override { return startMode_; }
  void setMode(DisplayMode mode) override { modesSet_.push_back(mode); }

 private:
  DisplayMode startMode_;
  Frame last_;
  int framesShown_ = 0;
  std::vector<Tone> tones_;
  int tonesStopped_ = 0;
  std::vector<DisplayMode> modesSet_;
  bool refreshDue_ = false;
};

}  // namespace kolp
