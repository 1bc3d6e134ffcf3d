#pragma once
// The screen's colour scheme, chosen by the answer to the colour question.

#include "base/program_state.h"
#include "runtime/runtime.h"

namespace kolp {

struct ColorScheme {
  int foreground;
  int background;
  int border;
};

constexpr ColorScheme colorDisplayScheme{14, 1, 9};
constexpr ColorScheme monochromeScheme{7, 0, 0};

// A clean screen in the colours the colour answer chose: text mode, the scheme's colours,
// every cell cleared, the cursor at row 1, column 1.
void setUpScreen(ProgramState& state, Runtime& rt);

}  // namespace kolp
