#pragma once
// The print offer after the index pass: one key decides; on a yes CATALOG is closed, read back
// line by line and copied to the printer, with a form feed at the end.

#include "base/program_state.h"
#include "report/printer.h"
#include "runtime/runtime.h"

namespace kolp {

// Asks with one key whether to print; only "Y" and "y" print. Before printing asks for the
// paper to be positioned (a break there ends the run). Raises 53 or a disk fault for the
// read-back of CATALOG, 61 while closing the files, and the printer's 24, 25, 27 and 68.
void offerPrinting(ProgramState& state, Runtime& rt, Printer& printer);

}  // namespace kolp
