#pragma once
// The first parallel printer port, LPT1: present or not, initialised once, one byte at a time.

#include <cstdint>

namespace kolp {

// Bits of the PC printer status byte that the program tests.
constexpr std::uint8_t statusTimeout = 0x01;
constexpr std::uint8_t statusIoError = 0x08;
constexpr std::uint8_t statusOutOfPaper = 0x20;

struct PortAnswer {
  std::uint8_t status = 0;  // PC status byte after the byte was handed over
  bool deviceGone = false;  // the printer device is no longer there at all
};

class PrinterPort {
 public:
  virtual ~PrinterPort() = default;
  // Whether the port exists; asked once, when the program starts.
  virtual bool exists() = 0;
  // Initialises the port, which resets the printer. Its answer is not used.
  virtual void initialise() = 0;
  // Hands one byte to the printer, waiting while it is busy up to the port's time-out.
  virtual PortAnswer sendByte(std::uint8_t byte) = 0;
};

}  // namespace kolp
