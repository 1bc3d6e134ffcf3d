// kolp: catalogs the documents listed in DIRLIST in the current directory.
// Builds the Linux platform with its read-ahead of documents, runs the program, tells how the
// run ended.

#include <string.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "driver/program_driver.h"
#include "indexer/description_finder.h"
#include "indexer/document_forecast.h"
#include "platform/linux/batch/batch_lines.h"
#include "platform/linux/batch/declining_keyboard.h"
#include "platform/linux/batch/no_printer_port.h"
#include "platform/linux/batch/progress_display.h"
#include "platform/linux/process/command_line.h"
#include "platform/linux/process/file_size_limit.h"
#include "platform/linux/files/leftover_sweep.h"
#include "platform/linux/files/linux_files.h"
#include "platform/linux/files/pending_listing.h"
#include "platform/linux/read_ahead/read_ahead_files.h"
#include "platform/linux/printer/choice.h"
#include "platform/linux/terminal/linux_terminal.h"
#include "platform/linux/terminal/terminal_description.h"
#include "platform/linux/process/system_clock.h"

namespace {

const kolp::ProgramUsage usage{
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

// How a run ended: its outcome, the signal that asked it to end (0 when none did), and the
// words that tell that the reader program of documents could not be started, if a document
// needed it.
struct Ended {
  kolp::RunOutcome outcome;
  int signal = 0;
  std::optional<std::string> readerTrouble;
};

// One run on this host's files and clock, with the screen, the keys and the printer given
// (the terminal's, or what stands in for them) and `state` as the run's ProgramState.
// `endDescriptor` turns readable when a signal asks the run to end: the documents' readers
// are not waited for then. `listing` is the new listing kolpent handed over, if any. Sets the
// outcome and the reader's trouble of `ended`.
void runWith(kolp::TextDisplay& display, kolp::Keyboard& keyboard, kolp::PrinterPort& printer,
             kolp::ProgramState& state, int endDescriptor, kolp::PendingListing* listing, Ended& ended) {
  // What an earlier run killed between the hidden name of its catalog and the rename left
  // goes, beside the run.
  kolp::LeftoverSweep sweep(".", {"CATALOG", "DIRLIST"});
  kolp::LinuxFiles disk(".", endDescriptor);
  if (listing != nullptr) disk.readListingFrom(*listing);
  // The documents the index pass will open are read ahead on a few threads, foretold from
  // DIRLIST by the pass's own rules, which the forecast reads through the disk's own files;
  // the workers also make the note of each document's search that its first chunk gives.
  // KOLP_READ_AHEAD=0 has the pass read one after the other.
  kolp::DocumentForecast forecast(disk);
  std::optional<kolp::ReadAheadFiles> readAhead;
  if (auto settings = kolp::readAheadSettings(std::getenv("KOLP_READ_AHEAD"))) {
    readAhead.emplace(disk, [&forecast] { return forecast.next(); }, *settings, kolp::descriptionNoteOf);
  }
  kolp::HostFiles& files = readAhead ? static_cast<kolp::HostFiles&>(*readAhead) : disk;
  kolp::SystemClock clock;
  kolp::Platform platform{display, keyboard, files, printer, clock};
  ended.outcome = kolp::runProgram(platform, state);
  readAhead.reset();  // its workers may still have met the reader's trouble
  ended.readerTrouble = disk.readerTrouble();
}

// Told once the terminal is given back, so that the lines stand below what the screen kept:
// on standard error (each after `errorStart`, "kolp: " and the label) the line that tells
// that the reader program could not be started, the fatal end's line, the line that tells
// that a run ended before its catalog was complete left CATALOG as it was, the line that tells
// that no line of the listing was understood; and the exit status, 128 + the signal's number
// for a run a signal ended, by the shell's convention, and at least 1 after a run that read
// documents as their bytes for want of their reader.
int statusAfter(const Ended& ended, const std::string& errorStart = "kolp: ") {
  if (ended.readerTrouble) std::fprintf(stderr, "%s%s\n", errorStart.c_str(), ended.readerTrouble->c_str());
  if (ended.outcome.end == kolp::EndKind::fatal) {
    std::fprintf(stderr, "%s\n", kolp::shownText(kolp::fatalEndLine(ended.outcome, errorStart)).c_str());
  }
  const char* abbreviation = ended.signal != 0 ? ::sigabbrev_np(ended.signal) : nullptr;
  const std::string endRequest = abbreviation != nullptr ? "SIG" + std::string(abbreviation) : "";
  if (std::string left = kolp::catalogLeftLine(ended.outcome, endRequest, errorStart); !left.empty()) {
    std::fprintf(stderr, "%s\n", left.c_str());
  }
  if (std::string unread = kolp::listingNotUnderstoodLine(ended.outcome, errorStart); !unread.empty()) {
    std::fprintf(stderr, "%s\n", unread.c_str());
  }
  if (ended.outcome.end == kolp::EndKind::breakEnd && ended.signal != 0) return 128 + ended.signal;
  if (ended.readerTrouble) return 1;
  return kolp::exitStatusOf(ended.outcome);
}

// The run at a terminal, with its questions and its screen.
int runAtTerminal(kolp::PendingListing* listing) {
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
  {
    kolp::LinuxTerminal terminal;
    // A wait for a busy printer or a slow print client ends when the host asks the run to end.
    std::unique_ptr<kolp::PrinterPort> printer = kolp::portFor(
        std::move(printerChoice), [&terminal] { return terminal.endRequested(); }, std::move(defaultDestination));
    kolp::ProgramState state;
    runWith(terminal, terminal, *printer, state, terminal.endDescriptor(), listing, ended);
    ended.signal = terminal.endSignal();
  }
  return statusAfter(ended);
}

// Where batch mode's progress line goes: to standard error when it is a terminal, rewritten
// there with the erase to the end of the line unless the terminal's type has none.
kolp::ProgressLineKind progressLineKind() {
  if (::isatty(STDERR_FILENO) != 1) return kolp::ProgressLineKind::none;
  if (!kolp::typeErasesToLineEnd(std::getenv("TERM"))) return kolp::ProgressLineKind::plain;
  return kolp::ProgressLineKind::erasing;
}

// The same run without a terminal, for scripts. Its lines name the directory by the label.
int runInBatch(const std::string& label, kolp::PendingListing* listing) {
  Ended ended;
  kolp::ProgramState state;
  {
    kolp::DecliningKeyboard keyboard;
    kolp::ProgressDisplay display(state, label, progressLineKind());
    kolp::NoPrinterPort printer;
    runWith(display, keyboard, printer, state, keyboard.endDescriptor(), listing, ended);
    ended.signal = keyboard.endSignal();
  }
  if (ended.outcome.end == kolp::EndKind::normal) {
    std::printf("%s\n", kolp::countLine(label, ended.outcome.linesProcessed, ended.outcome.filesIndexed).c_str());
  }
  return statusAfter(ended, kolp::errorLineStart("kolp", label));
}

}  // namespace

int main(int argc, char** argv) {
  // Under a limit of file size a catalog that outgrows it ends the run as a full disk does.
  kolp::letWritesPastTheFileSizeLimitFail();
  // The documents read ahead hold their files open: the table of open files is grown for them
  // now, while the program is one thread.
  if (auto settings = kolp::readAheadSettings(std::getenv("KOLP_READ_AHEAD"))) kolp::reserveOpenFiles(*settings);
  const kolp::CommandLine line = kolp::parseCommandLine(argc, argv, true);
  if (auto status = kolp::answerStandardOptions(line, usage, stdout, stderr)) return *status;
  // The new listing can only be a hidden file of kolpent's naming in this directory. Taken
  // over here, it is removed on every way out but a complete pass.
  if (line.listing && !kolp::PendingListing::isItsName(*line.listing)) {
    std::fprintf(stderr, "kolp: --listing takes the new listing kolpent wrote in this directory (.DIRLIST.PID.N), "
                         "not %s\n%s", kolp::shownText(*line.listing).c_str(), kolp::usageText(usage).c_str());
    return 2;
  }
  std::optional<kolp::PendingListing> listing;
  if (line.listing) listing.emplace(".", *line.listing);
  kolp::PendingListing* newListing = listing ? &*listing : nullptr;
  // A label names the directory in batch mode's lines; at the terminal there are none to name.
  if (line.label && !line.batch) {
    std::fprintf(stderr, "kolp: --label goes with --batch\n%s", kolp::usageText(usage).c_str());
    return 2;
  }
  // The program works on the current directory only; an argument is most likely a directory
  // meant for the companion, so it is refused rather than silently ignored.
  if (!line.operands.empty()) {
    std::fprintf(stderr, "kolp: takes no arguments; run it in the directory that holds DIRLIST, "
                         "or use: kolpent DIRECTORY\n%s", kolp::usageText(usage).c_str());
    return 2;
  }
  return line.batch ? runInBatch(line.label.value_or(""), newListing) : runAtTerminal(newListing);
}
