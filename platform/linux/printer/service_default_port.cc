#include "platform/linux/printer/service_default_port.h"

#include "platform/linux/printer/queue_port.h"

namespace kolp {

ServiceDefaultPort::ServiceDefaultPort(DefaultDestination destination, DeviceList devices, EndAsked endAsked)
    : destination_(std::move(destination)), devices_(std::move(devices)), endAsked_(std::move(endAsked)) {}

// The queue is handed to lp by name, so that it is the one the service named. Without an
// existing device the printer is gone at the first byte, with the same report as a printer
// absent from the start ("Device Unavailable" at the same step).
bool ServiceDefaultPort::settle() {
  if (chosen_) return true;
  std::optional<std::string> queue = destination_ ? destination_(endAsked_) : std::nullopt;
  if (endAsked_ && endAsked_()) return false;
  if (queue) chosen_ = std::make_unique<QueuePort>(*queue, endAsked_);
  else chosen_ = std::make_unique<DevicePort>(devices_, endAsked_);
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
