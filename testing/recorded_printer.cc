/*
 * Answers each byte by its running number; gone is tested before busy, and busy before a chosen
 * status.
 */
#include "testing/recorded_printer.h"

namespace kolp {

PortAnswer RecordedPrinter::sendByte(std::uint8_t byte) {
  ++sent_;
  // A threshold of 0 is unset; goneFrom(3) lets two bytes past.
  if (goneFrom_ > 0 && sent_ >= goneFrom_) return PortAnswer{0, true};
  if (busyFrom_ > 0 && sent_ >= busyFrom_) return PortAnswer{0, false, true};
  std::uint8_t status = (faultFrom_ > 0 && sent_ >= faultFrom_) ? faultStatus_ : 0;
  if ((status & (statusTimeout | statusIoError)) == 0) bytes_.push_back(static_cast<char>(byte));
  return PortAnswer{status, false};
}

PortAnswer RecordedPrinter::finishPrintout() {
  ++finishes_;
  return PortAnswer{finishStatus_, false};
}

}  // namespace kolp
