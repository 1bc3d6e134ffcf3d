/*
 * Composes one run's files and clock, hands them to the driver, and turns the resulting Ended into
 * output lines and an exit status. runWith fills in the outcome and the reader's trouble but not
 * the signal. The caller sets that before it calls linesAfter or statusAfter, since both read it.
 */
#include "app/program_run.h"

#include <string.h>
#include <unistd.h>

#include <cstdlib>
#include <utility>

#include "platform/linux/batch/batch_lines.h"
#include "platform/linux/process/system_clock.h"
#include "platform/linux/terminal/terminal_description.h"

namespace kolp {

void runWith(TextDisplay& display, Keyboard& keyboard, PrinterPort& printer, ProgramState& state,
             PassFilesSettings settings, Ended& ended) {
  PassFiles files(std::move(settings));
  SystemClock clock;
  Platform platform{display, keyboard, files.files(), printer, clock};
  ended.outcome = runProgram(platform, state, files.searches());
  files.runIsOver();  // the workers may still have met the reader's trouble
  ended.readerTrouble = files.readerTrouble();
}

std::string countLineAfter(const Ended& ended, const std::string& label) {
  if (ended.outcome.end != EndKind::normal) return {};
  return countLine(label, ended.outcome.linesProcessed, ended.outcome.filesIndexed) + "\n";
}

std::string linesAfter(const Ended& ended, const std::string& errorStart) {
  std::string lines;
  if (ended.readerTrouble) lines += errorStart + *ended.readerTrouble + "\n";
  if (ended.outcome.end == EndKind::fatal) lines += shownText(fatalEndLine(ended.outcome, errorStart)) + "\n";
  // An empty string here means there is nothing to tell, so no blank line is added; the listing's
  // line below works the same way.
  if (std::string left = catalogLeftLine(ended.outcome, signalName(ended.signal), errorStart); !left.empty()) {
    lines += left + "\n";
  }
  if (std::string unread = listingNotUnderstoodLine(ended.outcome, errorStart); !unread.empty()) {
    lines += unread + "\n";
  }
  return lines;
}

int statusAfter(const Ended& ended) {
  // The signal counts only when the run ended by a break: SIGTERM (15) then gives 143, ahead of
  // any reader trouble. A signal noted in a run that ended otherwise leaves the status to the
  // checks below.
  if (ended.outcome.end == EndKind::breakEnd && ended.signal != 0) return 128 + ended.signal;
  if (ended.readerTrouble) return 1;
  return exitStatusOf(ended.outcome);
}

ProgressLineKind progressLineKind() {
  if (::isatty(STDERR_FILENO) != 1) return ProgressLineKind::none;
  if (!typeErasesToLineEnd(std::getenv("TERM"))) return ProgressLineKind::plain;
  return ProgressLineKind::erasing;
}

std::string signalName(int signal) {
  // The abbreviation comes without its prefix ("TERM" for 15) and is null for an unknown number,
  // from which no std::string may be built.
  const char* abbreviation = signal != 0 ? ::sigabbrev_np(signal) : nullptr;
  return abbreviation != nullptr ? "SIG" + std::string(abbreviation) : "";
}

}  // namespace kolp
