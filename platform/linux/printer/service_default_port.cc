#include "platform/linux/printer/service_default_port.h"

#include "platform/linux/printer/queue_port.h"

namespace kolp {

ServiceDefaultPort::ServiceDefaultPort(DefaultDestination destination, DeviceList devices, EndAsked endAsked)
    : destination_(std::move(destination)), devices_(std::move(devices)), endAsked_(std::move(endAsked)) {}

// The queue is handed to lp by name, so that it is the one the service named. Without an
// existing device the printer is gone at the first byte, with the same report as a printer
// absent from the start ("Device Unavailable" at the same step); a service that did not
// answer in time is not said to have no default queue, but not to have answered.
bool ServiceDefaultPort::settle() {
  if (chosen_) return true;
  const DestinationAnswer answer = destination_ ? destination_(endAsked_) : DestinationAnswer{};
  if (endAsked_ && endAsked_()) return false;
  if (answer.queue) {
    chosen_ = std::make_unique<QueuePort>(*answer.queue, endAsked_);
  } else {
    DeviceList devices = devices_;
    if (!answer.unanswered.empty()) devices.whenNone = noPrinterText(devices.paths, answer.unanswered);
    chosen_ = std::make_unique<DevicePort>(std::move(devices), endAsked_);
  }
  if (chosen_->exists()) chosen_->initialise();
  return true;
}

PortAnswer ServiceDefaultPort::sendByte(std::uint8_t byte) {
  if (!settle()) return endRequestedAnswer;
  return chosen_->sendByte(byte);
}

PortAnswer ServiceDefaultPort::finishPrintout() {
  if (!settle()) return endRequestedAnswer;
  return chosen_->finishPrintout();
}

std::string ServiceDefaultPort::failureReason() const { return chosen_ ? chosen_->failureReason() : std::string(); }

}  // namespace kolp
