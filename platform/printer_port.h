#pragma once
// The first parallel printer port, LPT1: present or not, initialised once, one byte at a time,
// and told when a printout is over (a printer behind a print queue then takes the job).

#include <cstdint>
#include <string>

namespace kolp {

// Bits of the PC printer status byte that the program tests.
constexpr std::uint8_t statusTimeout = 0x01;
constexpr std::uint8_t statusIoError = 0x08;
constexpr std::uint8_t statusOutOfPaper = 0x20;

struct PortAnswer {
  std::uint8_t status = 0;  // PC status byte after the byte was handed over
  bool deviceGone = false;  // the printer device is no longer there at all
  // The byte was not taken: the host asked the program to end while the port waited for a
  // busy printer. The wait is cut short so that the run ends at once, as a break does.
  bool endRequested = false;
};

class PrinterPort {
 public:
  virtual ~PrinterPort() = default;
  // Whether the port exists; asked once, when the program starts.
  virtual bool exists() = 0;
  // Initialises the port, which resets the printer. Its answer is not used.
  virtual void initialise() = 0;
  // Hands one byte to the printer, waiting while it is busy up to the port's time-out.
  // The wait is cut short, with the byte not taken, when the host asks the program to end.
  virtual PortAnswer sendByte(std::uint8_t byte) = 0;
  // The last byte of the printout has been handed over. A printer device has nothing left to
  // do; a print queue takes the job now, and its answer tells whether it did.
  virtual PortAnswer finishPrintout() = 0;
  // Why the port does not exist, or why its last answer was a failure, in the host's own
  // words naming the device or the queue; empty when the host has nothing to add.
  virtual std::string failureReason() const { return {}; }
};

}  // namespace kolp
