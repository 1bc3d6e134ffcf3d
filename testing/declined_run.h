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

DeclinedRun runDecliningEverything(HostFiles& files);

}  // namespace kolp
