/*
 * Runs the whole program on fakes, with the caller's files, and reports how it ended.
 */
#include "testing/declined_run.h"

#include "testing/fixed_clock.h"
#include "testing/recorded_display.h"
#include "testing/recorded_printer.h"
#include "testing/scripted_keyboard.h"

namespace kolp {

DeclinedRun runDecliningEverything(HostFiles& files, SearchesAhead* searchesAhead) {
  RecordedDisplay display;
  ScriptedKeyboard keyboard;
  keyboard.type("n\r").type("n\r").type("n");
  RecordedPrinter printer;
  FixedClock clock;
  Platform platform{display, keyboard, files, printer, clock};
  DeclinedRun run;
  ProgramState state;
  run.outcome = runProgram(platform, state, searchesAhead);
  // The last "n" answers the print offer, so a run that stops earlier leaves it untaken.
  run.reachedPrintOffer = keyboard.finished();
  return run;
}

}  // namespace kolp
