#include "platform/linux/printer/queue_port.h"

#include <errno.h>

#include <cstring>
#include <vector>

namespace kolp {

QueuePort::QueuePort(std::string queue, EndAsked endAsked, std::chrono::milliseconds byteTimeout,
                     std::chrono::milliseconds jobTimeout, std::chrono::milliseconds finishGrace)
    : queue_(std::move(queue)),
      endAsked_(std::move(endAsked)),
      byteTimeout_(byteTimeout),
      jobTimeout_(jobTimeout),
      finishGrace_(finishGrace) {}

// What waits here goes into the pipe as far as it takes it at once; the pipe is then closed
// and the client reaped.
QueuePort::~QueuePort() {
  if (client_.running() && client_.input() >= 0 && !pending_.empty()) {
    std::size_t done = 0;
    (void)writeWithin(client_.input(), true, pending_, done, std::chrono::milliseconds(0), {});
  }
  client_.end(finishGrace_);
}

std::string QueuePort::clientCommand() const { return queue_.empty() ? std::string("lp") : "lp -d " + queue_; }

// The client takes the printout from its standard input; its own messages are kept for the
// report, what it prints on its standard output (the job's number) is not wanted.
std::optional<PortAnswer> QueuePort::startClient() {
  std::vector<std::string> arguments{"lp", "-s", "-t", "CATALOG"};
  if (!queue_.empty()) {
    arguments.push_back("-d");
    arguments.push_back(queue_);
  }
  const std::optional<std::string> lp = findOnPath("lp", searchPathOfThisProcess());
  const ChildProgram::Streams streams{ChildProgram::Stream::pipe, ChildProgram::Stream::devNull,
                                      ChildProgram::Stream::pipe};
  if (int failure = lp ? client_.start(*lp, arguments, streams) : ENOENT) {
    return clientFailed(PortAnswer{0, true}, std::strerror(failure));
  }
  return std::nullopt;
}

// The client's status is good while it takes bytes: they are gathered, and go into the pipe a
// chunk at a time and at the end of the printout.
PortAnswer QueuePort::sendByte(std::uint8_t byte) {
  if (!clientStarted_) {
    clientStarted_ = true;
    if (std::optional<PortAnswer> refused = startClient()) return *refused;
  }
  if (!client_.running()) return PortAnswer{0, true};
  pending_.push_back(static_cast<char>(byte));
  if (pending_.size() >= queueChunk) {
    if (std::optional<PortAnswer> refused = passPendingToClient()) return *refused;
  }
  return readyAnswer;
}

PortAnswer QueuePort::finishPrintout() {
  if (!clientStarted_) return readyAnswer;
  if (!client_.running()) return answerForEndedClient();
  if (std::optional<PortAnswer> refused = passPendingToClient()) return *refused;
  client_.closeInput();
  switch (client_.waitForEnd(jobTimeout_, endAsked_)) {
    case ChildProgram::Wait::ended: return answerForEndedClient();
    case ChildProgram::Wait::stopped: return endRequestedAnswer;
    case ChildProgram::Wait::timedOut: break;
  }
  return clientFailed(PortAnswer{statusTimeout, false}, "did not hand the job over within " + durationText(jobTimeout_));
}

// A pipe that the client closed early means it has ended or is ending: how it ended decides.
std::optional<PortAnswer> QueuePort::passPendingToClient() {
  std::size_t done = 0;
  const WriteEnd end = writeWithin(client_.input(), true, pending_, done, byteTimeout_, endAsked_);
  pending_.erase(0, done);
  if (end.allTaken()) return std::nullopt;
  if (end.endRequested) return endRequestedAnswer;
  const PortAnswer answer = answerFromErrno(end.error);
  if (end.error == ETIMEDOUT) return clientFailed(answer, "took no byte for " + durationText(byteTimeout_));
  if (!answer.deviceGone) return clientFailed(answer, std::strerror(end.error));
  client_.closeInput();
  switch (client_.waitForEnd(jobTimeout_, endAsked_)) {
    case ChildProgram::Wait::ended:
      if (!client_.succeeded()) return answerForEndedClient();
      break;
    case ChildProgram::Wait::stopped: return endRequestedAnswer;
    case ChildProgram::Wait::timedOut: break;
  }
  return clientFailed(PortAnswer{0, true}, "stopped taking the job");
}

// A client that exited with status 0 has taken the job. One that ended otherwise refused it
// (no such queue, a queue that takes no jobs, no print service): an I/O error, that is a
// device fault, with its own message.
PortAnswer QueuePort::answerForEndedClient() {
  if (client_.succeeded()) return readyAnswer;
  std::string message = client_.message();
  if (message.empty()) message = "ended without taking the job";
  return clientFailed(PortAnswer{statusIoError, false}, message);
}

// The report names the command; a message that begins with the client's own name already
// ("lp: Error - no default destination available.") is not given that name twice.
PortAnswer QueuePort::clientFailed(PortAnswer answer, const std::string& why) {
  const std::string command = clientCommand();
  reason_ = why.starts_with(command + ": ") ? why : command + ": " + why;
  return answer;
}

}  // namespace kolp
