#include "driver/opening_dialogue.h"

#include "driver/documentation_screen.h"
#include "indexer/listing_reader.h"
#include "runtime/screen_scheme.h"

namespace kolp {

namespace {

// Whether the listing can be opened now; the open is only a look, and the file is closed.
// The index pass opens it again, and a listing that is there by then is read.
bool listingCanBeRead(Runtime& rt) {
  rt.atStep(1190);  // look for the listing
  const bool opened = rt.files.tryOpenInput(listingFile, "DIRLIST") == noRunError;
  rt.files.closeFile(listingFile);
  return opened;
}

// Under the title, while the questions are asked: a run without a listing ends at the index
// pass, after the questions, as it always has; the user is told so before answering them.
void showNoListingNotice(Runtime& rt) {
  rt.atStep(1205);  // the notice that there is no listing
  rt.console.moveCursor(13, 15);
  rt.console.printLine("There is no DIRLIST here to read, so the index pass will end");
  rt.console.moveCursor(14, 15);
  rt.console.printLine("at once. kolpent DIRECTORY lists a directory into DIRLIST.");
}

}  // namespace

bool isYesAnswer(const Text& answer) {
  return answer == Text("Y") || answer == Text("y") || answer == Text("YES") ||
         answer == Text("yes") || answer == Text("Yes");
}

// A yes to the colour question sets the screen up anew in colour and draws the title again;
// the question is not asked a second time because colorAnswer is no longer empty. Any other
// answer leaves the screen as it is, so the documentation prompt is written over the colour
// prompt and covers only the first five characters of its answer.
void runOpeningDialogue(ProgramState& state, Runtime& rt) {
  const bool listingMissing = !listingCanBeRead(rt);
  for (;;) {
    rt.atStep(1200);  // the title
    rt.console.moveCursor(7, 21);
    rt.console.printLine(state.titleText);
    if (listingMissing) showNoListingNotice(rt);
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
