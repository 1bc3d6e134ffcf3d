#include "report/printer.h"

#include "base/run_error.h"

namespace kolp {

void Printer::initPrinter() {
  present_ = port_.exists();
  printerColumn_ = 0;
  if (present_) port_.initialise();
}

void Printer::sendChecked(std::uint8_t byte) {
  if (!present_) raiseWithReason(68);
  check(port_.sendByte(byte));
}

void Printer::finishPrintout() {
  if (!present_) raiseWithReason(68);
  check(port_.finishPrintout());
}

void Printer::check(const PortAnswer& answer) {
  // A wait cut short by the host's end request: the run takes the break end. Should no
  // request be standing after all, the byte was not taken in time.
  if (answer.endRequested) {
    if (endWhenAsked_) endWhenAsked_();
    raiseWithReason(24);
  }
  if (answer.deviceGone) raiseWithReason(68);
  // The status bits are tested in this order, so a printer that shows an I/O error together
  // with out of paper is reported as out of paper; out of paper alone is no error.
  const std::uint8_t status = answer.status;
  if ((status & statusIoError) && (status & statusOutOfPaper)) raiseWithReason(27);
  if (status & statusIoError) raiseWithReason(25);
  if (status & statusTimeout) raiseWithReason(24);
}

// The port names the device or the queue and says what went wrong there, for the line on
// standard error after the run.
void Printer::raiseWithReason(int code) { raiseError(code, port_.failureReason()); }

void Printer::printerByte(std::uint8_t byte) {
  sendChecked(byte);
  if (byte == 13) {
    sendChecked(10);
    printerColumn_ = 0;
    return;
  }
  if (byte >= 32 && ++printerColumn_ == lineWidth) printerByte(13);
}

void Printer::printerLine(const Text& text) {
  for (int position = 1; position <= text.length(); ++position) printerByte(text.code(position));
  printerByte(13);
}

}  // namespace kolp
