#pragma once
// The printer on LPT1 as the program sees it: present or absent from the start, one byte at a
// time with the status byte tested after each, and the printer's own column count, which
// ends a printed line by itself after 80 printable characters.

#include <cstdint>

#include "platform/printer_port.h"
#include "base/text_ops.h"
#include "runtime/console.h"

namespace kolp {

class Printer {
 public:
  static constexpr int lineWidth = 80;

  // The console takes the break end when the host asks the program to end while the printer
  // is busy.
  Printer(PrinterPort& port, Console& console) : port_(port), console_(console) {}

  // Decides once whether the port exists; when it does, initialises it (its answer is not
  // used). Until this is called the printer counts as absent.
  void initPrinter();
  // Hands one byte to the printer and tests the status byte. Raises 68 "Device Unavailable"
  // (no port, or the device has gone), 27 "Out of Paper", 25 "Device Fault", 24 "Device
  // Timeout". A 13 is followed by a 10; the 80th printable character by a 13 and a 10.
  // An end request while the printer is busy ends the run as a break does.
  void printerByte(std::uint8_t byte);
  // The bytes of the text, then 13 (and so 10). Raises as printerByte does.
  void printerLine(const Text& text);
  // Tells the printer that the printout is over and tests its answer as printerByte does
  // (a print queue that refuses the job answers with an I/O error: 25 "Device Fault").
  void finishPrintout();

  bool present() const { return present_; }
  // Printable characters (code 32 and above) sent since the last carriage return, 0 to 79.
  int printerColumn() const { return printerColumn_; }

 private:
  void sendChecked(std::uint8_t byte);
  void check(const PortAnswer& answer);

  PrinterPort& port_;
  Console& console_;
  bool present_ = false;
  int printerColumn_ = 0;
};

}  // namespace kolp
