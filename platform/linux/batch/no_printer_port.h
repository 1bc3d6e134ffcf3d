#pragma once
// A printer port that does not exist: a run without a terminal prints nothing and touches no
// printer, not even to initialise it.

#include <cstdint>

#include "platform/printer_port.h"

namespace kolp {

class NoPrinterPort : public PrinterPort {
 public:
  bool exists() override { return false; }
  void initialise() override {}
  PortAnswer sendByte(std::uint8_t) override { return {0, true}; }
  PortAnswer finishPrintout() override { return {0, true}; }
};

}  // namespace kolp
