// kolp: catalogs the documents listed in DIRLIST in the current directory.
// Builds the Linux platform, runs the program, returns what it returns.

#include <cstdio>
#include <optional>
#include <string>
#include <utility>

#include "driver/program_driver.h"
#include "platform/linux/linux_files.h"
#include "platform/linux/linux_printer.h"
#include "platform/linux/linux_terminal.h"
#include "platform/linux/system_clock.h"

int main(int argc, char**) {
  // The program works on the current directory only; an argument is most likely a directory
  // meant for the companion, so it is refused rather than silently ignored.
  if (argc > 1) {
    std::fputs("kolp: takes no arguments; run it in the directory that holds DIRLIST, "
               "or use: kolpent DIRECTORY\n", stderr);
    return 2;
  }
  // Checked before anything is drawn or any file is touched.
  if (auto problem = kolp::LinuxTerminal::whyUnusable()) {
    std::fprintf(stderr, "%s\n", problem->c_str());
    return 1;
  }
  // The printer is chosen before the terminal is taken: the choice may ask the print service.
  kolp::PrinterChoice printerChoice = kolp::printerChoiceOfThisRun();
  int status = 0;
  std::optional<std::string> printerReport;
  {
    kolp::LinuxTerminal terminal;
    kolp::LinuxFiles files;
    kolp::LinuxPrinter printer(std::move(printerChoice), [&terminal] { return terminal.endRequested(); });
    kolp::SystemClock clock;
    kolp::Platform platform{terminal, terminal, files, printer, clock};
    status = kolp::runProgram(platform);
    printerReport = printer.hostReport();
  }
  // The print service's own word on a failed printout, once the terminal has been given back.
  if (printerReport) std::fprintf(stderr, "kolp: %s\n", printerReport->c_str());
  return status;
}
