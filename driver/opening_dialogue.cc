#include "driver/opening_dialogue.h"

#include "driver/documentation_screen.h"
#include "runtime/screen_scheme.h"

namespace kolp {

bool isYesAnswer(const Text& answer) {
  return answer == Text("Y") || answer == Text("y") || answer == Text("YES") ||
         answer == Text("yes") || answer == Text("Yes");
}

// A yes to the colour question sets the screen up anew in colour and draws the title again;
// the question is not asked a second time because colorAnswer is no longer empty. Any other
// answer leaves the screen as it is, so the documentation prompt is written over the colour
// prompt and covers only the first five characters of its answer.
void runOpeningDialogue(ProgramState& state, Runtime& rt) {
  for (;;) {
    rt.atStep(1200);  // the title
    rt.console.moveCursor(7, 21);
    rt.console.printLine(state.titleText);
    if (!state.colorAnswer.empty()) break;
    rt.atStep(1210);  // ask for a colour monitor
    rt.console.moveCursor(10, 15);
    Text answer = rt.console.promptedInput("Do you have a color monitor? (Yes/No): ");
    if (!isYesAnswer(answer)) {
      state.colorAnswer = "NO";
      break;
    }
    state.colorAnswer = "YES";
    setUpScreen(state, rt);
  }
  rt.atStep(1230);  // ask whether the documentation is wanted
  rt.console.moveCursor(10, 15);
  state.docAnswer = rt.console.promptedInput("Do You Want Program Documentation (Yes/No): ");
  if (isYesAnswer(state.docAnswer)) showDocumentation(rt);
}

}  // namespace kolp
