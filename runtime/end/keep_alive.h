#pragma once
// Long work keeps the run answerable between its steps: the index pass at each listing line,
// printing at each line printed, and a line read at each further block it reads (a document
// of many megabytes of zero bytes, which are dropped inside a line, is one line). Between two
// steps it does two things, each an operation of its own: the screen is shown when the display
// is due for a refresh, and the break end is taken when the host has asked the run to end.
// That end unwinds as a ProgramEnd, never as a RunError, so the error trap around a
// probe-open cannot take it.

namespace kolp {

class KeepAlive {
 public:
  virtual ~KeepAlive() = default;
  // Shows the screen when the display is due for a refresh. Ends nothing, raises nothing.
  virtual void refreshWhenDue() = 0;
  // Takes the break end (throws ProgramEnd) when the host has asked the run to end; notes a
  // Ctrl-Break that has come meanwhile. Raises no RunError.
  virtual void endWhenAsked() = 0;
  // Between two steps of long work: both of the above, the refresh first, so that the screen
  // the run ends on is shown.
  void keepAlive() {
    refreshWhenDue();
    endWhenAsked();
  }
};

}  // namespace kolp
