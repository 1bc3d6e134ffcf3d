#pragma once
// The printer on LPT1 as the program sees it: present or absent from the start, one byte at a
// time with the status byte tested after each, and the printer's own column count, which
// ends a printed line by itself after 80 printable characters.

#include <cstdint>
#include <functional>

#include "platform/printer_port.h"
#include "base/text_ops.h"

namespace kolp {

class Printer {
 public:
  static constexpr int lineWidth = 80;

  // The run's break end when the host has asked the run to end: it writes "*Break*" and
  // unwinds as a ProgramEnd; it returns when no request stands.
  using EndWhenAsked = std::function<void()>;

  // `endWhenAsked` is called when the port says that the host asked the run to end while the
  // printer was busy.
  Printer(PrinterPort& port, EndWhenAsked endWhenAsked = {}) : port_(port), endWhenAsked_(std::move(endWhenAsked)) {}

  // Decides once whether the port exists; when it does, initialises it (its answer is not
  // used). Until this is called the printer counts as absent.
  void initPrinter();
  // Hands one byte to the printer and tests the status byte. Raises 68 "Device Unavailable"
  // (no port, or the device has gone), 27 "Out of Paper", 25 "Device Fault", 24 "Device
  // Timeout", each with the port's reason as the host's. A 13 is followed by a 10; the 80th
  // printable character by a 13 and a 10. An end request while the printer is busy ends the
  // run as a break does.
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
  [[noreturn]] void raiseWithReason(int code);

  PrinterPort& port_;
  EndWhenAsked endWhenAsked_;
  bool present_ = false;
  int printerColumn_ = 0;
};

}  // namespace kolp
