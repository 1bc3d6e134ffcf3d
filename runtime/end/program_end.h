#pragma once
// The ends of a run. The normal end and the break end unwind to runProgram with a ProgramEnd;
// the fatal end with the RunError itself. runProgram then shows what the end shows and runs
// the common end sequence, so that every open file is closed the same way on every path.

namespace kolp {

enum class EndKind { normal, fatal, breakEnd };

struct ProgramEnd {
  EndKind kind = EndKind::normal;
};

// The normal end of the run; never returns.
[[noreturn]] void endProgram();

}  // namespace kolp
