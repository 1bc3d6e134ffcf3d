// kolp with one stand-in printer for LPT1, for the end-to-end checks: the device given when
// the check's program is built (a regular file or a FIFO) is handed to the printer port, so
// that a check can read back every byte a printout sends. Otherwise the platform and the run
// are those of kolp itself.

#include <cstdio>

#include "driver/program_driver.h"
#include "platform/linux/linux_files.h"
#include "platform/linux/linux_printer.h"
#include "platform/linux/linux_terminal.h"
#include "platform/linux/system_clock.h"

int main() {
  if (auto problem = kolp::LinuxTerminal::whyUnusable()) {
    std::fprintf(stderr, "%s\n", problem->c_str());
    return 1;
  }
  kolp::LinuxTerminal terminal;
  kolp::LinuxFiles files;
  kolp::LinuxPrinter printer({KOLP_STAND_IN_PRINTER});
  kolp::SystemClock clock;
  kolp::Platform platform{terminal, terminal, files, printer, clock};
  return kolp::runProgram(platform);
}
