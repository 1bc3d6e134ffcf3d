#pragma once
// LPT1 as a queue of the print service: its client `lp` takes the printout as one job titled
// CATALOG through a pipe, started with the first byte (so a run that does not print starts
// none) and waited for when the printout is over, when the queue takes the job or refuses it.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/linux/printer/printer_wait.h"
#include "platform/linux/process/child_program.h"
#include "platform/printer_port.h"

namespace kolp {

class QueuePort : public PrinterPort {
 public:
  // How long the print service's client may take, after the last byte, to hand the job over.
  static constexpr std::chrono::milliseconds defaultJobTimeout{30000};
  // Bytes gathered before they go into the pipe to the client.
  static constexpr std::size_t queueChunk = 4096;

  // The queue by its name; the empty name leaves the choice to the client, which takes the
  // print service's default destination. `finishGrace`: how long the client may take to
  // hand over what it has of a printout cut short, when the port goes.
  QueuePort(std::string queue, EndAsked endAsked, std::chrono::milliseconds byteTimeout = defaultByteTimeout,
            std::chrono::milliseconds jobTimeout = defaultJobTimeout,
            std::chrono::milliseconds finishGrace = ChildProgram::defaultFinishGrace);
  // A run that ends before the printout is over (a break, a fatal error) leaves the job with
  // what was handed over, as a printer device keeps what it printed.
  ~QueuePort() override;
  QueuePort(const QueuePort&) = delete;
  QueuePort& operator=(const QueuePort&) = delete;

  // A print queue always stands for LPT1; whether it takes the job shows when printing starts.
  bool exists() override { return true; }
  void initialise() override {}
  PortAnswer sendByte(std::uint8_t byte) override;
  // The pipe to the client is closed and the client waited for: its exit tells whether the
  // queue took the job.
  PortAnswer finishPrintout() override;
  // The client's command and its own message ("lp -d QUEUE: ...").
  std::string failureReason() const override { return reason_; }

  // The client's command line as the reports name it ("lp -d QUEUE", or "lp").
  std::string clientCommand() const;

 private:
  std::optional<PortAnswer> startClient();
  std::optional<PortAnswer> passPendingToClient();
  PortAnswer answerForEndedClient();
  PortAnswer clientFailed(PortAnswer answer, const std::string& why);

  std::string queue_;
  EndAsked endAsked_;
  std::chrono::milliseconds byteTimeout_;
  std::chrono::milliseconds jobTimeout_;
  std::chrono::milliseconds finishGrace_;
  ChildProgram client_;
  bool clientStarted_ = false;
  std::string pending_;  // bytes taken for the queue, not yet in the pipe
  std::string reason_;
};

}  // namespace kolp
