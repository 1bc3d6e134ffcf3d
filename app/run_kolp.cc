#include "app/run_kolp.h"

#include <string.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "app/pass_files.h"
#include "app/program_run.h"
#include "platform/linux/read_ahead/document_read_ahead.h"
#include "driver/program_driver.h"
#include "platform/linux/batch/batch_lines.h"
#include "platform/linux/batch/declining_keyboard.h"
#include "platform/linux/batch/no_printer_port.h"
#include "platform/linux/batch/progress_display.h"
#include "platform/linux/process/command_line.h"
#include "platform/linux/process/file_size_limit.h"
#include "platform/linux/process/system_clock.h"
#include "platform/linux/printer/choice.h"
#include "platform/linux/terminal/linux_terminal.h"
#include "platform/linux/terminal/terminal_description.h"

namespace kolp {

namespace {

const ProgramUsage usage{
    "kolp", "[--batch [--label NAME]]",
    "Catalogs the documents listed in DIRLIST in the current directory into CATALOG.\n"
    "\n"
    "  --batch       run without a terminal: no questions (monochrome, no\n"
    "                documentation), printing declined; a progress line on standard\n"
    "                error when it is a terminal, the counts on standard output at\n"
    "                the end\n"
    "  --label NAME  with --batch: begin the count line, the progress line and\n"
    "                every error line with NAME (kolpent --batch DIR gives DIR);\n"
    "                NAME is only shown, never opened\n"
    "  --listing NAME\n"
    "                how kolpent hands over the new listing it wrote beside DIRLIST\n"
    "                (.DIRLIST.PID.N): read as DIRLIST, it takes DIRLIST's place\n"
    "                together with the new CATALOG, and is removed by a run that\n"
    "                ends before\n"
    "  --help        show this help and end\n"
    "  --version     show the version and end\n"
    "\n"
    "Exit status: 0 after a run that ended normally or by a break at a prompt, 1 after an\n"
    "error (its report and the host's reason on standard error), when the terminal cannot\n"
    "be used, or when the reader of word-processor documents and PDFs could not be started\n"
    "(they read as their bytes; a line on standard error says so), 2 for a wrong command\n"
    "line, 128 + N after signal N (SIGINT, SIGTERM, SIGHUP and SIGQUIT end the run at once).\n"
    "CATALOG is replaced only by a complete catalog: a run that ends before its last entry\n"
    "leaves an earlier one as it was.\n"};

// The run at a terminal, with its questions and its screen.
int runAtTerminal(PendingListing* listing) {
  // Checked before anything is drawn or any file is touched.
  if (auto problem = LinuxTerminal::whyUnusable("kolp")) {
    std::fprintf(stderr, "%s\n", problem->c_str());
    return 1;
  }
  // The print service is asked for its default destination before the terminal is taken, so
  // that its client starts outside the raw terminal; the answer is waited for only when the
  // catalog is printed.
  PrinterChoice printerChoice = printerChoiceOfThisRun();
  std::optional<DefaultDestinationQuery> query;
  DefaultDestination defaultDestination;
  if (printerChoice.kind == PrinterChoice::Kind::serviceDefault) {
    query.emplace();
    defaultDestination = [&query](const std::function<bool()>& stop) { return query->answer(stop); };
  }
  Ended ended;
  {
    LinuxTerminal terminal;
    // A wait for a busy printer or a slow print client ends when the host asks the run to end.
    std::unique_ptr<PrinterPort> printer = portFor(
        std::move(printerChoice), [&terminal] { return terminal.endRequested(); }, std::move(defaultDestination));
    ProgramState state;
    runWith(terminal, terminal, *printer, state, programsPassFiles(terminal.endDescriptor(), listing), ended);
    ended.signal = terminal.endSignal();
  }
  std::fputs(linesAfter(ended, "kolp: ").c_str(), stderr);
  return statusAfter(ended);
}

// The same run without a terminal, for scripts. Its lines name the directory by the label.
int runInBatch(const std::string& label, PendingListing* listing) {
  Ended ended;
  ProgramState state;
  {
    DecliningKeyboard keyboard;
    ProgressDisplay display(state, label, progressLineKind());
    NoPrinterPort printer;
    runWith(display, keyboard, printer, state, programsPassFiles(keyboard.endDescriptor(), listing), ended);
    ended.signal = keyboard.endSignal();
  }
  std::fputs(countLineAfter(ended, label).c_str(), stdout);
  std::fputs(linesAfter(ended, errorLineStart("kolp", label)).c_str(), stderr);
  return statusAfter(ended);
}

}  // namespace

int runKolp(int argc, char** argv) {
  // Under a limit of file size a catalog that outgrows it ends the run as a full disk does.
  letWritesPastTheFileSizeLimitFail();
  // The documents read ahead hold their files open: the table of open files is grown for them
  // now, while the program is one thread.
  if (auto settings = readAheadSettings(std::getenv("KOLP_READ_AHEAD"))) reserveOpenFiles(*settings);
  const CommandLine line = parseCommandLine(argc, argv, CommandLineOf::kolp);
  if (auto status = answerStandardOptions(line, usage, stdout, stderr)) return *status;
  // The new listing can only be a hidden file of kolpent's naming in this directory. Taken
  // over here, it is removed on every way out but a complete pass.
  if (line.listing && !PendingListing::isItsName(*line.listing)) {
    std::fprintf(stderr, "kolp: --listing takes the new listing kolpent wrote in this directory (.DIRLIST.PID.N), "
                         "not %s\n%s", shownText(*line.listing).c_str(), usageText(usage).c_str());
    return 2;
  }
  std::optional<PendingListing> listing;
  if (line.listing) listing.emplace(".", *line.listing);
  PendingListing* newListing = listing ? &*listing : nullptr;
  // A label names the directory in batch mode's lines; at the terminal there are none to name.
  if (line.label && !line.batch) {
    std::fprintf(stderr, "kolp: --label goes with --batch\n%s", usageText(usage).c_str());
    return 2;
  }
  // The program works on the current directory only; an argument is most likely a directory
  // meant for the companion, so it is refused rather than silently ignored.
  if (!line.operands.empty()) {
    std::fprintf(stderr, "kolp: takes no arguments; run it in the directory that holds DIRLIST, "
                         "or use: kolpent DIRECTORY\n%s", usageText(usage).c_str());
    return 2;
  }
  return line.batch ? runInBatch(line.label.value_or(""), newListing) : runAtTerminal(newListing);
}

}  // namespace kolp
