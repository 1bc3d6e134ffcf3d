#pragma once
// What runProgram does at every end of a run: the fatal report on the screen after a fatal
// end, then the common end sequence, which closes every open file the same way on every path.

#include <string>

#include "base/run_error.h"
#include "runtime/end/program_end.h"

namespace kolp {

struct Runtime;
class Console;

// The fatal report at the cursor: a line end, the message, " in line ", the step, a line end.
void showFatalReport(Console& console, const RunError& error, StepNumber step);
// The report's text as the screen shows it, for a host that tells it elsewhere too.
std::string fatalReportText(const RunError& error, StepNumber step);

// The common end sequence: a line end, every output file that is not complete removed (what
// its name held stays as it was), every other file closed, the key labels off, the display
// mode restored (normal end only), a sounding tone stopped. The process then ends with 0.
void runEndSequence(Runtime& rt, EndKind kind);

}  // namespace kolp
