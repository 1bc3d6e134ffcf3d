#pragma once
// The run-time of a test: an in-memory directory, a recorded screen, a scripted keyboard, the
// date 04-22-1988, and the program's state, wired together as a run wires them.

#include "base/program_state.h"
#include "testing/fixed_clock.h"
#include "testing/memory_files.h"
#include "testing/recorded_display.h"
#include "testing/scripted_keyboard.h"
#include "runtime/runtime.h"

namespace kolp {

struct TestRuntime {
  RecordedDisplay display;
  ScriptedKeyboard keyboard;
  MemoryFiles disk;
  FixedClock clock{{4, 22, 1988}};
  Console console{display, keyboard};
  FileSet files{disk};
  ErrorTrap trap;
  Runtime rt{console, files, trap, clock};
  ProgramState state;
};

}  // namespace kolp
