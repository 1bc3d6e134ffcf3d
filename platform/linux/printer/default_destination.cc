#include "platform/linux/printer/default_destination.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "platform/linux/printer/printer_wait.h"

extern char** environ;

namespace kolp {

namespace {

// This process's environment without its locale, in the C locale.
std::vector<std::string> environmentInTheCLocale() {
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    std::string_view text = *entry;
    if (!text.starts_with("LC_") && !text.starts_with("LANG=") && !text.starts_with("LANGUAGE=")) {
      environment.emplace_back(text);
    }
  }
  environment.emplace_back("LC_ALL=C");
  return environment;
}

}  // namespace

// lpstat prints "system default destination: QUEUE", or "no system default destination";
// it is asked in the C locale so that the words are these.
std::optional<std::string> defaultDestinationIn(const std::string& lpstatOutput) {
  constexpr std::string_view lead = "system default destination: ";
  std::string_view rest = lpstatOutput;
  while (!rest.empty()) {
    std::size_t end = std::min(rest.find('\n'), rest.size());
    std::string_view line = rest.substr(0, end);
    rest.remove_prefix(std::min(end + 1, rest.size()));
    if (!line.starts_with(lead)) continue;
    line.remove_prefix(lead.size());
    while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) line.remove_suffix(1);
    if (!line.empty()) return std::string(line);
  }
  return std::nullopt;
}

// lpstat that cannot be found or started, fails or does not answer in time names no
// destination.
DefaultDestinationQuery::DefaultDestinationQuery(std::chrono::milliseconds limit) : limit_(limit) {
  deadline_ = std::chrono::steady_clock::now() + limit_;
  const std::optional<std::string> lpstat = findOnPath("lpstat", searchPathOfThisProcess());
  const ChildProgram::Streams streams{ChildProgram::Stream::devNull, ChildProgram::Stream::pipe,
                                      ChildProgram::Stream::devNull};
  if (!lpstat || lpstat_.start(*lpstat, {"lpstat", "-d"}, streams, environmentInTheCLocale()) != 0) answer_.emplace();
}

DefaultDestinationQuery::~DefaultDestinationQuery() { lpstat_.abandon(); }

DestinationAnswer DefaultDestinationQuery::answer(const std::function<bool()>& stop) {
  if (answer_) return *answer_;
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - std::chrono::steady_clock::now());
  switch (lpstat_.waitForEnd(std::max(left, std::chrono::milliseconds(0)), stop)) {
    case ChildProgram::Wait::stopped: return {};
    case ChildProgram::Wait::timedOut:
      answer_ = DestinationAnswer{std::nullopt, "no answer from the print service within " + durationText(limit_) +
                                                    " (lpstat -d)"};
      break;
    case ChildProgram::Wait::ended:
      answer_ = DestinationAnswer{lpstat_.succeeded() ? defaultDestinationIn(lpstat_.output()) : std::nullopt, {}};
      break;
  }
  lpstat_.abandon();
  return *answer_;
}

}  // namespace kolp
