#pragma once
// The run from start to end: prepare the console and the printer, then the seven steps in
// their fixed order. Every end of the run comes back here and closes every open file.

#include "platform/platform.h"

namespace kolp {

// Runs the program once on the given host; returns the exit status (always 0).
int runProgram(Platform& platform);

}  // namespace kolp
