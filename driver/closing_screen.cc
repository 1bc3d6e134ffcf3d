#include "driver/closing_screen.h"

#include "runtime/end/program_end.h"

namespace kolp {

void showClosingScreen(ProgramState& state, Runtime& rt) {
  rt.atStep(9000);  // close every file; CATALOG gets its Ctrl-Z here when it was not printed
  rt.files.closeAll();
  rt.atStep(9010);  // the closing message and the credit lines
  // A listing of which no line was understood gave an empty catalog: the screen says why.
  if (state.noListingLineUnderstood) {
    rt.console.moveCursor(13, 5);
    rt.console.printLine("No line of DIRLIST was understood: kolpent makes DIRLIST of a directory.");
  }
  rt.console.moveCursor(15, 16);
  rt.console.printLine("End of File Identification Index Program");
  rt.console.moveCursor(18, 1);
  for (const Text& line : state.creditLines) {
    rt.console.tabTo(10);
    rt.console.printLine(line);
  }
  // Two empty line ends leave the cursor on row 23, column 1.
  rt.console.printLine("");
  rt.console.printLine("");
  endProgram();
}

}  // namespace kolp
