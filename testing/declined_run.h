#pragma once
// A whole run of the program as a user who only wants the catalog goes through it: both
// questions answered "n", the print offer declined, on a recorded screen and printer.

#include "driver/program_driver.h"
#include "platform/host_files.h"

namespace kolp {

struct DeclinedRun {
  RunOutcome outcome;
  bool reachedPrintOffer = false;  // every key typed was taken
};

// The searches made ahead of the pass, if any, are handed to the run.
DeclinedRun runDecliningEverything(HostFiles& files, SearchesAhead* searchesAhead = nullptr);

}  // namespace kolp
