#pragma once
// The ends of a run. The normal end and the break end unwind to runProgram with a ProgramEnd;
// the fatal end with the RunError itself. runProgram then shows what the end shows and runs
// the common end sequence, so that every open file is closed the same way on every path.

#include <string>

#include "base/run_error.h"

namespace kolp {

struct Runtime;
class Console;

enum class EndKind { normal, fatal, breakEnd };

struct ProgramEnd {
  EndKind kind = EndKind::normal;
};

// The normal end of the run; never returns.
[[noreturn]] void endProgram();

// The fatal report at the cursor: a line end, the message, " in line ", the step, a line end.
void showFatalReport(Console& console, const RunError& error, StepNumber step);
// The report's text as the screen shows it, for a host that tells it elsewhere too.
std::string fatalReportText(const RunError& error, StepNumber step);

// The common end sequence: a line end, every output file that is not complete removed (what
// its name held stays as it was), every other file closed, the key labels off, the display
// mode restored (normal end only), a sounding tone stopped. The process then ends with 0.
void runEndSequence(Runtime& rt, EndKind kind);

}  // namespace kolp
