/*
 * Throws the program's run-time errors and turns a code into the fixed wording shown for it.
 */
#include "base/run_error.h"

#include <utility>

namespace kolp {

void raiseError(int code) { throw RunError{code}; }

// Taken by value and then moved into the thrown object, so the reason does not depend on the
// caller's string.
void raiseError(int code, std::string hostReason) { throw RunError{code, std::move(hostReason)}; }

// Every result views a string literal, so it stays valid for the whole run.
std::string_view errorMessage(int code) {
  switch (code) {
    case 5: return "Illegal function call";
    case 24: return "Device Timeout";
    case 25: return "Device Fault";
    case 27: return "Out of Paper";
    case 52: return "Bad file number";
    case 53: return "File not found";
    case 54: return "Bad file mode";
    case 55: return "File already open";
    case 61: return "Disk full";
    case 62: return "Input past end";
    case 67: return "Too many files";
    case 68: return "Device Unavailable";
    case 70: return "Disk Write Protect";
    case 71: return "Disk not Ready";
    case 72: return "Disk Media Error";
    default: return "Unprintable error";
  }
}

}  // namespace kolp
