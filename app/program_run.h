#pragma once
// One run of the program on this host's files and clock, and what is told once it is over:
// kolp's run at the terminal or in batch mode, and the run of each directory of a tree that
// kolpent catalogs in one process.

#include <optional>
#include <string>

#include "app/pass_files.h"
#include "base/program_state.h"
#include "driver/program_driver.h"
#include "platform/display.h"
#include "platform/keyboard.h"
#include "platform/linux/batch/progress_display.h"
#include "platform/printer_port.h"

namespace kolp {

// How a run ended: its outcome, the signal that asked it to end (0 when none did), and the
// words that tell that the reader program of documents could not be started, if a document
// needed it.
struct Ended {
  RunOutcome outcome;
  int signal = 0;
  std::optional<std::string> readerTrouble;
};

// One run with the screen, the keys and the printer given (the terminal's, or what stands in
// for them), `state` as the run's ProgramState and the pass's files composed as `settings`
// say. Sets the outcome and the reader's trouble of `ended`.
void runWith(TextDisplay& display, Keyboard& keyboard, PrinterPort& printer, ProgramState& state,
             PassFilesSettings settings, Ended& ended);

// The count line and its line end after a run in batch mode that ended normally, with the
// label (batch_lines.h); nothing after any other.
std::string countLineAfter(const Ended& ended, const std::string& label);

// The lines for standard error once the run is over, each after `errorStart` ("kolp: " and
// the label) and with its line end: the line that tells that the reader program could not be
// started, the fatal end's line, the line that tells that a run ended before its catalog was
// complete left CATALOG as it was, the line that tells that no line of the listing was
// understood. Told once the terminal is given back, so that they stand below what the
// screen kept.
std::string linesAfter(const Ended& ended, const std::string& errorStart);

// The exit status: 128 + the signal's number for a run a signal ended, by the shell's
// convention, at least 1 after a run that read documents as their bytes for want of their
// reader, else the outcome's (exitStatusOf).
int statusAfter(const Ended& ended);

// Where batch mode's progress line goes: to standard error when it is a terminal, rewritten
// there with the erase to the end of the line unless the terminal's type has none.
ProgressLineKind progressLineKind();

// The host's name for the signal that asked the run to end ("SIGTERM"), empty when none did.
std::string signalName(int signal);

}  // namespace kolp
