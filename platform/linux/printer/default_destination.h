#pragma once
// The print service's default destination, as `lpstat -d` names it: asked when the program
// starts, its answer taken only when the catalog is printed, so that a print service that is
// slow to answer or does not answer at all costs the run nothing until it prints.

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "platform/linux/process/child_program.h"

namespace kolp {

// The destination in what `lpstat -d` prints; nothing when it names none.
std::optional<std::string> defaultDestinationIn(const std::string& lpstatOutput);

// The print service's default destination, waited for while `stop` allows: nothing when
// there is none, or when the wait was stopped.
using DefaultDestination = std::function<std::optional<std::string>(const std::function<bool()>& stop)>;

// `lpstat -d`, started in the C locale (so that its words are the ones looked for) when the
// object is made. An answer not come within five seconds of the question is none. A question
// still open when the object goes is abandoned: lpstat is killed and reaped.
class DefaultDestinationQuery {
 public:
  DefaultDestinationQuery();
  ~DefaultDestinationQuery();
  DefaultDestinationQuery(const DefaultDestinationQuery&) = delete;
  DefaultDestinationQuery& operator=(const DefaultDestinationQuery&) = delete;
  // The answer, waited for while `stop` allows; a stopped wait leaves lpstat at its work and
  // a later call waits on.
  std::optional<std::string> answer(const std::function<bool()>& stop);

 private:
  ChildProgram lpstat_;
  std::chrono::steady_clock::time_point deadline_;
  std::optional<std::optional<std::string>> answer_;
};

}  // namespace kolp
