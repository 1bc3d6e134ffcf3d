#pragma once
// Run-time errors: a failing service raises a code; the step that was running when it was
// raised is read from the runtime's step register where the error is caught.

#include <string>
#include <string_view>

namespace kolp {

// The fixed number of a program step, shown by the fatal report.
using StepNumber = int;

struct RunError {
  int code = 0;
  // The host's own words for the failure behind the code, naming the file ("cannot create
  // CATALOG: Permission denied"); empty when the error did not come from the host. The screen
  // shows only the code's message; this is for the line on standard error after the run.
  std::string hostReason{};
};

// Throws RunError{code}; never returns.
[[noreturn]] void raiseError(int code);
// Throws RunError{code, hostReason}; never returns.
[[noreturn]] void raiseError(int code, std::string hostReason);

// The message that the fatal report shows for a code; "Unprintable error" for codes that no
// service of this program raises.
std::string_view errorMessage(int code);

}  // namespace kolp
