#include "driver/program_driver.h"

#include "driver/closing_screen.h"
#include "driver/fixed_texts.h"
#include "driver/opening_dialogue.h"
#include "base/program_state.h"
#include "runtime/screen_scheme.h"
#include "indexer/listing_reader.h"
#include "report/catalog_printing.h"
#include "report/printer.h"
#include "runtime/program_end.h"
#include "runtime/runtime.h"

namespace kolp {

namespace {

// The run's steps in their fixed order; the last one ends the run and does not return.
[[noreturn]] void runSteps(ProgramState& state, Runtime& rt, Printer& printer) {
  rt.atStep(1000);  // prepare the console and the printer before anything is shown
  rt.console.prepare();
  printer.initPrinter();
  setUpScreen(state, rt);
  setInitialValues(state, rt);
  buildFixedTexts(state, rt);
  runOpeningDialogue(state, rt);
  runIndexPass(state, rt);
  offerPrinting(state, rt, printer);
  showClosingScreen(state, rt);
}

}  // namespace

// The one place where a run ends: a RunError not taken by the trap shows the fatal report,
// and every end, normal, fatal or break, closes all files through the same end sequence.
int runProgram(Platform& platform) {
  Console console(platform.display, platform.keyboard);
  FileSet files(platform.files);
  ErrorTrap trap;
  Runtime rt{console, files, trap, platform.clock};
  Printer printer(platform.printer);
  ProgramState state;
  EndKind end = EndKind::normal;
  try {
    runSteps(state, rt, printer);
  } catch (const RunError& error) {
    showFatalReport(console, error, rt.step);
    end = EndKind::fatal;
  } catch (const ProgramEnd& programEnd) {
    end = programEnd.kind;
  }
  runEndSequence(rt, end);
  return 0;
}

}  // namespace kolp
