#include "driver/program_driver.h"

#include "driver/closing_screen.h"
#include "driver/fixed_texts.h"
#include "driver/opening_dialogue.h"
#include "base/program_state.h"
#include "runtime/screen_scheme.h"
#include "indexer/listing_reader.h"
#include "report/catalog_printing.h"
#include "report/printer.h"
#include "runtime/end_sequence.h"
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

RunOutcome runProgram(Platform& platform) {
  ProgramState state;
  return runProgram(platform, state);
}

// The one place where a run ends: a RunError not taken by the trap shows the fatal report,
// and every end, normal, fatal or break, closes all files through the same end sequence.
RunOutcome runProgram(Platform& platform, ProgramState& state) {
  Console console(platform.display, platform.keyboard);
  FileSet files(platform.files);
  // A long read (one document of many megabytes) keeps the screen current and the run
  // answerable to an end request, as the index pass does at every listing line.
  files.keepAliveWith(console);
  ErrorTrap trap;
  Runtime rt{console, files, trap, platform.clock};
  // An end request of the host while the printer is busy takes the break end, as it does
  // during the index pass.
  Printer printer(platform.printer, [&console] { console.endWhenAsked(); });
  RunOutcome outcome;
  try {
    runSteps(state, rt, printer);
  } catch (const RunError& error) {
    showFatalReport(console, error, rt.step);
    outcome.end = EndKind::fatal;
    outcome.fatalReport = fatalReportText(error, rt.step);
    outcome.hostReason = error.hostReason;
  } catch (const ProgramEnd& programEnd) {
    outcome.end = programEnd.kind;
  }
  runEndSequence(rt, outcome.end);
  outcome.catalogLeftAsItWas = files.leftAFileAsItWas();
  outcome.noListingLineUnderstood = state.noListingLineUnderstood;
  outcome.linesProcessed = static_cast<std::int64_t>(state.linesProcessed);
  outcome.filesIndexed = state.filesIndexed;
  return outcome;
}

int exitStatusOf(const RunOutcome& outcome) { return outcome.end == EndKind::fatal ? 1 : 0; }

std::string fatalEndLine(const RunOutcome& outcome, std::string_view lineStart) {
  std::string start(lineStart);
  if (outcome.hostReason.empty()) return start + outcome.fatalReport;
  return start + outcome.hostReason + " (" + outcome.fatalReport + ")";
}

std::string catalogLeftLine(const RunOutcome& outcome, const std::string& endRequest,
                            std::string_view lineStart) {
  if (!outcome.catalogLeftAsItWas) return {};
  std::string why = outcome.end == EndKind::fatal ? outcome.fatalReport
                    : endRequest.empty()          ? std::string("a break")
                                                  : endRequest;
  return std::string(lineStart) + "CATALOG left as it was: the run ended before the new catalog was complete (" +
         why + ")";
}

std::string listingNotUnderstoodLine(const RunOutcome& outcome, std::string_view lineStart) {
  if (!outcome.noListingLineUnderstood) return {};
  return std::string(lineStart) +
         "no line of DIRLIST was understood as a line of a DOS directory listing; kolpent makes DIRLIST of a "
         "directory";
}

}  // namespace kolp
