#pragma once
// The run from start to end: prepare the console and the printer, then the seven steps in
// their fixed order. Every end of the run comes back here and closes every open file.

#include <cstdint>
#include <string>
#include <string_view>

#include "base/program_state.h"
#include "platform/platform.h"
#include "runtime/end/program_end.h"

namespace kolp {

// How a run ended, for the host to tell its caller once the screen is given back.
struct RunOutcome {
  EndKind end = EndKind::normal;
  // After a fatal end: the report as the screen shows it ("Too many files in line 2190"),
  // and the host's own words for the failure behind it, empty when the host gave none.
  std::string fatalReport;
  std::string hostReason;
  // The counts of the index pass as its screen shows them last.
  std::int64_t linesProcessed = 0;
  std::int32_t filesIndexed = 0;
  // The run ended before the new CATALOG was complete: it was removed, and an earlier
  // CATALOG, if there was one, was left as it was.
  bool catalogLeftAsItWas = false;
  // The index pass read the whole listing and understood none of its lines.
  bool noListingLineUnderstood = false;
};

// Runs the program once on the given host.
RunOutcome runProgram(Platform& platform);
// The same run with `state` (as built: every number 0, every text empty) as its ProgramState,
// so that the host can follow the run's own counts as they grow: batch mode's progress line.
RunOutcome runProgram(Platform& platform, ProgramState& state);

// The exit status of a run: 1 after a fatal end, so that a caller can tell a failed run
// from a good one; 0 after the normal end and after a break, which the user chose.
int exitStatusOf(const RunOutcome& outcome);

// The one line for standard error after a fatal end: the program's name (or the start of the
// line the host gives, which may name the directory too), the host's reason when there is one,
// and the report in brackets, e.g.
// "kolp: cannot create CATALOG: Permission denied (Too many files in line 2190)".
std::string fatalEndLine(const RunOutcome& outcome, std::string_view lineStart = "kolp: ");

// The line for standard error after a run that left CATALOG as it was, empty after any other
// run: "kolp: CATALOG left as it was: the run ended before the new catalog was complete
// (SIGTERM)". In the brackets: the fatal report, else `endRequest` (the host's name for what
// asked the run to end), else "a break". The line begins with `lineStart`, as the fatal end's.
std::string catalogLeftLine(const RunOutcome& outcome, const std::string& endRequest,
                            std::string_view lineStart = "kolp: ");

// The line for standard error after a run whose listing had no line it understood, empty
// after any other: "kolp: no line of DIRLIST was understood as a line of a DOS directory
// listing; kolpent makes DIRLIST of a directory". It begins with `lineStart`, as the others.
std::string listingNotUnderstoodLine(const RunOutcome& outcome, std::string_view lineStart = "kolp: ");

}  // namespace kolp
