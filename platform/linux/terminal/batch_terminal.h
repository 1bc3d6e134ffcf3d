#pragma once
// What stands in for the terminal when the program runs from a script (kolp --batch): the
// same run, with a screen that nobody sees and a user who declines every offer. The
// colour question and the documentation question are answered no, the print offer is
// declined; the catalog comes out as from a run at a terminal that declines printing.
//
// The screen shows nothing. Where standard error is a terminal, a progress line there
// gives the counts of the index pass as the screen shows them, at most ten times a second.
// SIGINT, SIGTERM, SIGHUP and SIGQUIT ask the run to end, which it does as a break does:
// every file is closed complete.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/display.h"
#include "platform/keyboard.h"
#include "platform/printer_port.h"

namespace kolp {

class BatchTerminal : public TextDisplay, public Keyboard {
 public:
  // Installs the handlers of the three signals. `showProgress`: write the progress line on
  // standard error (main asks whether standard error is a terminal).
  explicit BatchTerminal(bool showProgress);
  // Clears the progress line and gives the signals their handlers back.
  ~BatchTerminal() override;
  BatchTerminal(const BatchTerminal&) = delete;
  BatchTerminal& operator=(const BatchTerminal&) = delete;

  void show(const Frame& frame) override;
  bool refreshDue() override;
  void sound(Tone) override {}
  void stopTone() override {}
  DisplayMode startMode() override { return DisplayMode::text80Mono; }
  void setMode(DisplayMode) override {}

  // The keys of a user who says no: "N", then Enter, over and over. At a line prompt that
  // is the answer "N"; at the print offer the single key "N".
  std::optional<PcKey> pollKey() override;
  std::optional<PcKey> waitKey() override;
  bool takeBreak() override { return false; }
  bool endRequested() override;

  // The signal that asked the run to end, 0 when none did.
  int endSignal() const;
  // Clears the progress line, so that what is written next starts on a clean line.
  void clearProgress();

  // The progress line for a screen: its rows 5 and 7, the counts of the index pass, without
  // the blanks around them and the "%" of a count of four digits or more; empty before the
  // pass has shown a count.
  static std::string progressLine(const Frame& frame);

  // Between two progress lines at least this long passes.
  static constexpr int progressIntervalMs = 100;

 private:
  void writeProgress(const std::string& line);

  bool showProgress_;
  bool progressShown_ = false;
  std::string lastLine_;
  std::int64_t lastWriteMs_ = -progressIntervalMs;  // when the screen was last looked at
  bool enterNext_ = false;
};

// A printer port that does not exist: a run without a terminal prints nothing and touches
// no printer, not even to initialise it.
class NoPrinterPort : public PrinterPort {
 public:
  bool exists() override { return false; }
  void initialise() override {}
  PortAnswer sendByte(std::uint8_t) override { return {0, true}; }
  PortAnswer finishPrintout() override { return {0, true}; }
};

}  // namespace kolp
