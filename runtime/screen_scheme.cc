#include "runtime/screen_scheme.h"

namespace kolp {

void setUpScreen(ProgramState& state, Runtime& rt) {
  rt.atStep(1100);  // text mode, the chosen colours, a cleared screen
  rt.console.selectTextMode();
  const ColorScheme& scheme = state.colorAnswer == Text("YES") ? colorDisplayScheme : monochromeScheme;
  rt.console.setColors(scheme.foreground, scheme.background, scheme.border);
  rt.console.clearScreen();
}

}  // namespace kolp
