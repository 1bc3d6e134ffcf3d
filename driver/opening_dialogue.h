#pragma once
// The two questions every run opens with: whether the display is a colour monitor (asked
// once; a yes redraws the screen in colour) and whether the documentation is wanted.

#include "base/program_state.h"
#include "runtime/runtime.h"

namespace kolp {

// True only for "Y", "y", "YES", "yes" and "Yes", compared code for code: no trimming and no
// folding of letter case.
bool isYesAnswer(const Text& answer);

// Shows the title, asks the colour question while colorAnswer is empty and the documentation
// question, and shows the documentation on a yes. Sets colorAnswer and docAnswer. A break at
// either prompt ends the run. When DIRLIST cannot be opened, a notice under the questions
// says so first; the run goes on as without it.
void runOpeningDialogue(ProgramState& state, Runtime& rt);

}  // namespace kolp
