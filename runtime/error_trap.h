#pragma once
// The one error handler of the program. It is armed only around the probe-open of a document;
// a RunError raised while it is armed and not already handling one is caught, any other is fatal.

#include "base/run_error.h"

namespace kolp {

class ErrorTrap {
 public:
  // Arms the trap; arming an armed trap changes nothing else.
  void armTrap() { armed_ = true; }
  // Disarms the trap; disarming a disarmed trap does nothing.
  void disarmTrap() { armed_ = false; }

  // Offers a raised error to the trap. Returns true when the trap takes it: the trap is then
  // handling it until resume(). Returns false when the error must end the run.
  bool take(const RunError& error, StepNumber step);
  // The handler lets the program go on: handling ends (the trap stays armed unless disarmed).
  void resume() { handling_ = false; }

  bool armed() const { return armed_; }
  bool handling() const { return handling_; }
  const RunError& caughtError() const { return caught_; }
  StepNumber caughtStep() const { return caughtStep_; }

 private:
  bool armed_ = false;
  bool handling_ = false;
  RunError caught_{};
  StepNumber caughtStep_ = 0;
};

}  // namespace kolp
