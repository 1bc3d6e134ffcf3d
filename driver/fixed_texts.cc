#include "driver/fixed_texts.h"

#include "runtime/date_text.h"

namespace kolp {

void setInitialValues(ProgramState& state, Runtime& rt) {
  rt.atStep(1010);  // free row 25 of the key labels
  rt.console.hideKeyLabels();
  state.pageNumber = 0;
}

void buildFixedTexts(ProgramState& state, Runtime& rt) {
  rt.atStep(1020);  // the title, the page-header stem with the date, the credits
  state.titleText = "FILE IDENTIFICATION INDEX PROGRAM";
  state.headerStem = Text("   FILE IDENTIFICATION LIST / IN FILE ORDER, As of ") + dateText(rt.clock);
  state.creditLines[0] = "WordStar is a trademark of MicroPro International";
  state.creditLines[1] = "This Linux edition is written in C++20 and built with CMake";
  state.creditLines[2] = "using the GNU C++ compiler and the standard C++ library.";
}

}  // namespace kolp
