#include "report/printer.h"

#include "base/run_error.h"

namespace kolp {

void Printer::initPrinter() {
  present_ = port_.exists();
  printerColumn_ = 0;
  if (present_) port_.initialise();
}

void Printer::sendChecked(std::uint8_t byte) {
  if (!present_) raiseError(68);
  check(port_.sendByte(byte));
}

void Printer::finishPrintout() {
  if (!present_) raiseError(68);
  check(port_.finishPrintout());
}

void Printer::check(const PortAnswer& answer) {
  // A wait cut short by the host's end request: the console takes the break end. Should no
  // request be standing after all, the byte was not taken in time.
  if (answer.endRequested) {
    console_.keepAlive();
    raiseError(24);
  }
  if (answer.deviceGone) raiseError(68);
  // The status bits are tested in this order, so a printer that shows an I/O error together
  // with out of paper is reported as out of paper; out of paper alone is no error.
  const std::uint8_t status = answer.status;
  if ((status & statusIoError) && (status & statusOutOfPaper)) raiseError(27);
  if (status & statusIoError) raiseError(25);
  if (status & statusTimeout) raiseError(24);
}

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
