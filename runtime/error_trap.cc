/*
 * Accepts one error at a time; a refusal leaves the stored one untouched.
 */
#include "runtime/error_trap.h"

namespace kolp {

bool ErrorTrap::take(const RunError& error, StepNumber step) {
  if (!armed_ || handling_) return false;
  handling_ = true;
  caught_ = error;
  caughtStep_ = step;
  return true;
}

}  // namespace kolp
