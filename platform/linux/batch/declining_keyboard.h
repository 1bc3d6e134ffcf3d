#pragma once
// The keyboard in batch mode: a user who declines every offer, and the signals that end the
// run. Its answers hold however many questions the run asks: each line prompt (the line
// editor waits for its keys) gets Enter at once, the empty answer, which is no yes; each
// single key awaited (the key polls of the print offer) is "N". So the colour and the
// documentation questions are answered no and printing is declined, and the catalog comes out
// as from a run at a terminal that declines printing.
//
// SIGINT, SIGTERM, SIGHUP and SIGQUIT ask the run to end, which it does as a break does:
// every file is closed complete. There is no Ctrl-Break to press.

#include <optional>

#include "platform/keyboard.h"
#include "platform/linux/process/end_signals.h"

namespace kolp {

class DecliningKeyboard : public Keyboard {
 public:
  // Installs the handlers of the four signals; the destructor gives them theirs back.
  DecliningKeyboard() : signals_(InterruptSignal::endsRun) {}

  std::optional<PcKey> pollKey() override { return characterKey('N'); }
  std::optional<PcKey> waitKey() override { return characterKey(enter); }
  bool takeBreak() override { return false; }
  bool endRequested() override { return signals_.endRequested(); }

  // The signal that asked the run to end, 0 when none did.
  int endSignal() const { return signals_.endSignal(); }
  // Readable once a signal asks the run to end (EndSignals::endDescriptor).
  int endDescriptor() const { return signals_.endDescriptor(); }

 private:
  static constexpr std::uint8_t enter = 13;
  EndSignals signals_;
};

}  // namespace kolp
