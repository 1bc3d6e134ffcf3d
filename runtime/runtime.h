#pragma once
// The run-time services a program step works with, and the step register: each step names
// itself with atStep before it calls a service, so that the fatal report can name the step
// that was running when a service raised its error.

#include "platform/clock_source.h"
#include "runtime/console/console.h"
#include "runtime/error_trap.h"
#include "base/run_error.h"
#include "runtime/files/text_file.h"

namespace kolp {

struct Runtime {
  Console& console;
  FileSet& files;
  ErrorTrap& trap;
  ClockSource& clock;
  StepNumber step = 0;

  void atStep(StepNumber number) { step = number; }
};

}  // namespace kolp
