#pragma once
// Long work keeps the run answerable by calling keepAlive now and then: the index pass at
// each listing line, printing at each line printed, and a line read at each further block it
// reads (a document of many megabytes of zero bytes, which are dropped inside a line, is one
// line). The console is the one that runs: it shows the screen when it is due and takes the
// break end when the host has asked the run to end. That end unwinds as a ProgramEnd, never
// as a RunError, so the error trap around a probe-open cannot take it.

namespace kolp {

class KeepAlive {
 public:
  virtual ~KeepAlive() = default;
  // May end the run as a break does (throws ProgramEnd); raises no RunError.
  virtual void keepAlive() = 0;
};

}  // namespace kolp
