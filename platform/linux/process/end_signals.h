#pragma once
// The signals that ask a run to end before its time: SIGTERM, SIGHUP, SIGQUIT (Ctrl-\) and
// SIGINT. At the terminal SIGINT is a Ctrl-Break sent from outside, which the next key read
// takes; in batch mode, where no one answers a break, it asks the end as the others do. The
// first signal that asks the end is the one the run ends for: its number makes the exit
// status. The handlers only note the signal in a flag, make the end descriptor readable and
// call the wake hook; the run looks at the flags at its next key read or between two steps of
// long work, and a wait on another process (a reader of documents) watches the descriptor.

#include <csignal>

namespace kolp {

// What a SIGINT is to the run.
enum class InterruptSignal { ctrlBreak, endsRun };

class EndSignals {
 public:
  // Called by the handlers after a signal has been noted, to end a wait that may be under way
  // (a poll() that the signal came too early to interrupt). Must be async-signal-safe.
  using Wake = void (*)();

  // Installs the handlers of the four signals. There is one process, so at most one
  // EndSignals exists at a time; each starts with no signal noted.
  explicit EndSignals(InterruptSignal interrupt, Wake wake = nullptr);
  // Gives the four signals the handlers they had before.
  ~EndSignals();
  EndSignals(const EndSignals&) = delete;
  EndSignals& operator=(const EndSignals&) = delete;

  // The handlers the signals had before, at once; the flags keep what they noted. Doing it
  // again does nothing.
  void restore();

  // True once for each SIGINT taken as a Ctrl-Break since the last call (several that came
  // before the call count as one, as Ctrl-Break presses do).
  bool takeBreak();
  bool breakPending() const;
  // The signal the run ends for, 0 while none has asked.
  int endSignal() const;
  bool endRequested() const { return endSignal() != 0; }
  // A descriptor that turns readable when a signal asks the run to end, and stays so: a
  // wait in poll() on any thread that watches it ends then, signals blocked or not. -1 when
  // the host would not make one (the waits then end at their own time).
  int endDescriptor() const;
};

}  // namespace kolp
