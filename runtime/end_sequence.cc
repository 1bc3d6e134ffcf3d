#include "runtime/end_sequence.h"

#include <string>

#include "runtime/runtime.h"

namespace kolp {

namespace {
constexpr std::string_view inLine = " in line ";
}  // namespace

void showFatalReport(Console& console, const RunError& error, StepNumber step) {
  console.lineEnd();
  console.printText(Text(errorMessage(error.code)));
  console.printText(Text(inLine));
  console.printText(Text(std::to_string(step)));
  console.lineEnd();
}

std::string fatalReportText(const RunError& error, StepNumber step) {
  return std::string(errorMessage(error.code)) + std::string(inLine) + std::to_string(step);
}

void runEndSequence(Runtime& rt, EndKind kind) {
  rt.console.lineEnd();
  // A report the run had not finished is removed rather than closed: the earlier one of its
  // name stays as it was, and no half report takes its place.
  rt.files.abandonIncomplete();
  // Every file must be closed on the way out. A close that fails has already released its
  // file, so the remaining files are closed in their turn rather than left open.
  for (;;) {
    try {
      rt.files.closeAll();
      break;
    } catch (const RunError&) {
    }
  }
  rt.console.hideKeyLabels();
  if (kind == EndKind::normal) rt.console.restoreStartMode();
  rt.console.stopTone();
  rt.console.flush();
}

}  // namespace kolp
