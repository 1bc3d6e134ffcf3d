#include "driver/program_driver.h"

#include "driver/fixed_texts.h"
#include "driver/program_state.h"
#include "runtime/program_end.h"
#include "runtime/runtime.h"

namespace kolp {

namespace {

void runSteps(ProgramState& state, Runtime& rt) {
  rt.console.prepare();
  setInitialValues(state, rt);
  buildFixedTexts(state, rt);
  endProgram();
}

}  // namespace

int runProgram(Platform& platform) {
  Console console(platform.display, platform.keyboard);
  FileSet files(platform.files);
  ErrorTrap trap;
  Runtime rt{console, files, trap, platform.clock};
  ProgramState state;
  EndKind end = EndKind::normal;
  try {
    runSteps(state, rt);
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
