#pragma once
// LPT1 while the print service's default destination is not yet known. It stands for LPT1
// from the start without waiting for the service; when printing starts it takes the service's
// answer and becomes the queue of that destination, or else the device of a list.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/linux/printer/default_destination.h"
#include "platform/linux/printer/device_port.h"
#include "platform/linux/printer/printer_wait.h"
#include "platform/printer_port.h"

namespace kolp {

class ServiceDefaultPort : public PrinterPort {
 public:
  // `destination` gives the service's answer (none when it is not given); `devices` stand for
  // LPT1 when it names no destination.
  ServiceDefaultPort(DefaultDestination destination, DeviceList devices, EndAsked endAsked);

  bool exists() override { return true; }
  // Nothing is done before printing starts; a printer device chosen then is reset then.
  void initialise() override {}
  // Each answers as the port chosen does; an end request while the service's answer is
  // awaited is answered as such.
  PortAnswer sendByte(std::uint8_t byte) override;
  PortAnswer finishPrintout() override;
  std::string failureReason() const override;

 private:
  // Chooses the port; false when an end request cut the wait for the answer short.
  bool settle();

  DefaultDestination destination_;
  DeviceList devices_;
  EndAsked endAsked_;
  std::unique_ptr<PrinterPort> chosen_;
};

}  // namespace kolp
