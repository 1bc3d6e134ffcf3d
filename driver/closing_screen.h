#pragma once
// The closing screen of a normal run, written over what the run left on the screen.

#include "base/program_state.h"
#include "runtime/runtime.h"

namespace kolp {

// Closes every file (a full disk while CATALOG gets its last block raises 61, and the closing
// message is not shown), shows the closing message and the credit lines, and ends the run.
[[noreturn]] void showClosingScreen(ProgramState& state, Runtime& rt);

}  // namespace kolp
