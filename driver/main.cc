// kolp: catalogs the documents listed in DIRLIST in the current directory.
// Builds the Linux platform with its read-ahead of documents, runs the program, tells how the
// run ended.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "driver/program_driver.h"
#include "indexer/document_forecast.h"
#include "platform/linux/terminal/batch_terminal.h"
#include "platform/linux/process/command_line.h"
#include "platform/linux/files/linux_files.h"
#include "platform/linux/files/read_ahead_files.h"
#include "platform/linux/printer/linux_printer.h"
#include "platform/linux/terminal/linux_terminal.h"
#include "platform/linux/process/system_clock.h"

namespace {

const kolp::ProgramUsage usage{
    "kolp", "[--batch]",
    "Catalogs the documents listed in DIRLIST in the current directory into CATALOG.\n"
    "\n"
    "  --batch    run without a terminal: no questions (monochrome, no documentation),\n"
    "             printing declined; a progress line on standard error when it is a\n"
    "             terminal, the counts on standard output at the end\n"
    "  --help     show this help and end\n"
    "  --version  show the version and end\n"
    "\n"
    "Exit status: 0 after a run that ended normally or by a break at a prompt, 1 after an\n"
    "error (its report and the host's reason on standard error) or when the terminal\n"
    "cannot be used, 2 for a wrong command line, 128 + N after signal N (SIGINT, SIGTERM,\n"
    "SIGHUP and SIGQUIT end the run with CATALOG closed complete).\n"};

// How a run ended: its outcome, and the signal that asked it to end (0 when none did).
struct Ended {
  kolp::RunOutcome outcome;
  int signal = 0;
};

// One run on this host's files and clock, with the terminal (or what stands in for it) and
// the printer given.
template <typename Terminal>
Ended runWith(Terminal& terminal, kolp::PrinterPort& printer) {
  kolp::LinuxFiles disk;
  // The documents the index pass will open are read ahead on a few threads, foretold from
  // DIRLIST by the pass's own rules, which the forecast reads through the disk's own files;
  // KOLP_READ_AHEAD=0 has the pass read one after the other.
  kolp::DocumentForecast forecast(disk);
  std::optional<kolp::ReadAheadFiles> readAhead;
  if (auto settings = kolp::readAheadSettings(std::getenv("KOLP_READ_AHEAD"))) {
    readAhead.emplace(disk, [&forecast] { return forecast.next(); }, *settings);
  }
  kolp::HostFiles& files = readAhead ? static_cast<kolp::HostFiles&>(*readAhead) : disk;
  kolp::SystemClock clock;
  kolp::Platform platform{terminal, terminal, files, printer, clock};
  Ended ended{kolp::runProgram(platform)};
  ended.signal = terminal.endSignal();
  return ended;
}

// Told once the terminal is given back, so that the line stands below what the screen kept:
// the fatal end's line on standard error, and the exit status, 128 + the signal's number
// for a run a signal ended, by the shell's convention.
int statusAfter(const Ended& ended) {
  if (ended.outcome.end == kolp::EndKind::fatal) {
    std::fprintf(stderr, "%s\n", kolp::fatalEndLine(ended.outcome).c_str());
  }
  if (ended.outcome.end == kolp::EndKind::breakEnd && ended.signal != 0) return 128 + ended.signal;
  return kolp::exitStatusOf(ended.outcome);
}

// The run at a terminal, with its questions and its screen.
int runAtTerminal() {
  // Checked before anything is drawn or any file is touched.
  if (auto problem = kolp::LinuxTerminal::whyUnusable("kolp")) {
    std::fprintf(stderr, "%s\n", problem->c_str());
    return 1;
  }
  // The print service is asked for its default destination before the terminal is taken, so
  // that its client starts outside the raw terminal; the answer is waited for only when the
  // catalog is printed.
  kolp::PrinterChoice printerChoice = kolp::printerChoiceOfThisRun();
  std::optional<kolp::DefaultDestinationQuery> query;
  kolp::DefaultDestination defaultDestination;
  if (printerChoice.kind == kolp::PrinterChoice::Kind::serviceDefault) {
    query.emplace();
    defaultDestination = [&query](const std::function<bool()>& stop) { return query->answer(stop); };
  }
  Ended ended;
  std::optional<std::string> printerReport;
  {
    kolp::LinuxTerminal terminal;
    kolp::LinuxPrinter printer(std::move(printerChoice), [&terminal] { return terminal.endRequested(); },
                               std::move(defaultDestination));
    ended = runWith(terminal, printer);
    printerReport = printer.hostReport();
  }
  // The print service's own word on a failed printout is the host's reason of the report;
  // it is told, like every line for standard error, once the terminal has been given back.
  if (printerReport) {
    if (ended.outcome.end == kolp::EndKind::fatal && ended.outcome.hostReason.empty()) {
      ended.outcome.hostReason = *printerReport;
    } else {
      std::fprintf(stderr, "kolp: %s\n", printerReport->c_str());
    }
  }
  return statusAfter(ended);
}

// The same run without a terminal, for scripts.
int runInBatch() {
  Ended ended;
  {
    kolp::BatchTerminal terminal(::isatty(STDERR_FILENO) == 1);
    kolp::NoPrinterPort printer;
    ended = runWith(terminal, printer);
  }
  if (ended.outcome.end == kolp::EndKind::normal) {
    std::printf("%lld directory file lines processed, %ld files indexed\n",
                static_cast<long long>(ended.outcome.linesProcessed), static_cast<long>(ended.outcome.filesIndexed));
  }
  return statusAfter(ended);
}

}  // namespace

int main(int argc, char** argv) {
  const kolp::CommandLine line = kolp::parseCommandLine(argc, argv);
  if (auto status = kolp::answerStandardOptions(line, usage, stdout, stderr)) return *status;
  // The program works on the current directory only; an argument is most likely a directory
  // meant for the companion, so it is refused rather than silently ignored.
  if (!line.operands.empty()) {
    std::fprintf(stderr, "kolp: takes no arguments; run it in the directory that holds DIRLIST, "
                         "or use: kolpent DIRECTORY\n%s", kolp::usageText(usage).c_str());
    return 2;
  }
  return line.batch ? runInBatch() : runAtTerminal();
}
