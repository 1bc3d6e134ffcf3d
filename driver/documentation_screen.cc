#include "driver/documentation_screen.h"

namespace kolp {

void showDocumentation(Runtime& rt) {
  rt.atStep(1500);  // clear the screen and show the documentation lines
  rt.console.clearScreen();
  for (const DocumentationLine& line : documentationLines) {
    rt.console.tabTo(line.column);
    rt.console.printLine(Text(line.text));
  }
  // The prompt is written again on every pass; at the same place it changes nothing.
  rt.atStep(1510);  // wait for any key
  Text key;
  do {
    rt.console.moveCursor(25, 6);
    rt.console.printText(Text(documentationPrompt));
    key = rt.console.pollKey();
  } while (key.empty());
}

}  // namespace kolp
