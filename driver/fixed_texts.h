#pragma once
// The initial values and the three fixed texts of the run.

#include "base/program_state.h"
#include "runtime/runtime.h"

namespace kolp {

// Frees row 25 of the key labels and sets the page number to 0.
void setInitialValues(ProgramState& state, Runtime& rt);
// Sets titleText, headerStem (with today's date, read once here) and the credit lines.
void buildFixedTexts(ProgramState& state, Runtime& rt);

}  // namespace kolp
