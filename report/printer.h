#pragma once
// The printer on LPT1 as the program sees it: present or absent from the start, one byte at a
// time with the status byte tested after each, and the printer's own column count, which
// ends a printed line by itself after 80 printable characters.

#include <cstdint>

#include "platform/printer_port.h"
#include "base/text_ops.h"

namespace kolp {

class Printer {
 public:
  static constexpr int lineWidth = 80;

  explicit Printer(PrinterPort& port) : port_(port) {}

  // Decides once whether the port exists; when it does, initialises it (its answer is not
  // used). Until this is called the printer counts as absent.
  void initPrinter();
  // Hands one byte to the printer and tests the status byte. Raises 68 "Device Unavailable"
  // (no port, or the device has gone), 27 "Out of Paper", 25 "Device Fault", 24 "Device
  // Timeout". A 13 is followed by a 10; the 80th printable character by a 13 and a 10.
  void printerByte(std::uint8_t byte);
  // The bytes of the text, then 13 (and so 10). Raises as printerByte does.
  void printerLine(const Text& text);

  bool present() const { return present_; }
  // Printable characters (code 32 and above) sent since the last carriage return, 0 to 79.
  int printerColumn() const { return printerColumn_; }

 private:
  void sendChecked(std::uint8_t byte);

  PrinterPort& port_;
  bool present_ = false;
  int printerColumn_ = 0;
};

}  // namespace kolp
