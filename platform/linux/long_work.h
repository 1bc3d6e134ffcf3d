#pragma once
// What long work of the Linux layer calls between its small steps (each read of one large
// document, each try of a slow printer), so that the run stays current and answerable while
// nothing else happens: the terminal shows what the program drew meanwhile, draws the screen
// again after a stop (Ctrl-Z, fg) or a change of window size, takes the keys typed (a Ctrl-C
// among them is the break, answered where the program next reads the keyboard) and tells
// whether the run has been asked to end.
//
// main hands the terminal (which implements it) to the layer that does the long work.

namespace kolp {

class LongWorkMonitor {
 public:
  virtual ~LongWorkMonitor() = default;
  // Cheap enough to be called after every read of a few KiB: most calls only read a coarse
  // clock and a few flags; at most every 16 ms it looks at the screen and the keyboard.
  // True when the run has been asked to end (SIGTERM, SIGHUP, the terminal gone): the work
  // should then stop at once and hand back what it has, and the program ends the run at its
  // next step as a break does.
  virtual bool keepCurrent() = 0;
};

}  // namespace kolp
