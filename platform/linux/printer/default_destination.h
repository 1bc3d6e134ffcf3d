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

// What the print service told of its default destination: the one it named, or none; and
// when it named none because it did not answer in time, the words that say so ("no answer
// from the print service within 5 seconds (lpstat -d)"), empty when it has none.
struct DestinationAnswer {
  std::optional<std::string> queue;
  std::string unanswered;
  bool operator==(const DestinationAnswer&) const = default;
};

// The print service's default destination, waited for while `stop` allows: none when
// there is none, or when the wait was stopped.
using DefaultDestination = std::function<DestinationAnswer(const std::function<bool()>& stop)>;

// `lpstat -d`, started in the C locale (so that its words are the ones looked for) when the
// object is made. An answer not come within `limit` of the question (five seconds) is none,
// and says so. A question still open when the object goes is abandoned: lpstat is killed
// and reaped.
class DefaultDestinationQuery {
 public:
  static constexpr std::chrono::milliseconds defaultLimit{5000};

  explicit DefaultDestinationQuery(std::chrono::milliseconds limit = defaultLimit);
  ~DefaultDestinationQuery();
  DefaultDestinationQuery(const DefaultDestinationQuery&) = delete;
  DefaultDestinationQuery& operator=(const DefaultDestinationQuery&) = delete;
  // The answer, waited for while `stop` allows; a stopped wait leaves lpstat at its work and
  // a later call waits on.
  DestinationAnswer answer(const std::function<bool()>& stop);

 private:
  ChildProgram lpstat_;
  std::chrono::milliseconds limit_;
  std::chrono::steady_clock::time_point deadline_;
  std::optional<DestinationAnswer> answer_;
};

}  // namespace kolp
