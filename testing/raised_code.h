#pragma once
// For the tests: the run-time error code an operation raised, or 0 when it returned.

#include <functional>

#include "base/run_error.h"

namespace kolp {

inline int raisedCode(const std::function<void()>& operation) {
  try {
    operation();
  } catch (const RunError& error) {
    return error.code;
  }
  return 0;
}

}  // namespace kolp
