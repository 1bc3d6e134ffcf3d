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

// The same wiring over host files and a keyboard that the test brings: the Linux files of a
// real directory, say, or a directory that notes what is opened.
struct RuntimeOn {
  RuntimeOn(HostFiles& host, Keyboard& keys) : console{display, keys}, files{host} {}
  RecordedDisplay display;
  FixedClock clock{{4, 22, 1988}};
  Console console;
  FileSet files;
  ErrorTrap trap;
  Runtime rt{console, files, trap, clock};
  ProgramState state;
};

struct TestRuntimeParts {
  ScriptedKeyboard keyboard;
  MemoryFiles disk;
};

struct TestRuntime : TestRuntimeParts, RuntimeOn {
  TestRuntime() : RuntimeOn(disk, keyboard) {}
};

}  // namespace kolp
