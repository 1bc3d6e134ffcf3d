#pragma once
// LPT1 on Linux: the first existing device of a list fixed when the program is built (a
// printer device of the lp driver, or a regular file or a FIFO standing in for a printer
// whose status is always good).

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/printer_port.h"

namespace kolp {

// The PC status byte for a status byte of the lp driver (LPGETSTATUS).
std::uint8_t pcStatusFromLpStatus(int lpStatus);
// The answer the port gives for a failed open, write, poll or status request.
PortAnswer answerFromErrno(int error);
// The devices tried for LPT1, in order, as the build was configured.
std::vector<std::string> buildTimePrinterDevices();

class LinuxPrinter : public PrinterPort {
 public:
  // How long one byte may wait for a busy printer before the port reports a time-out.
  static constexpr std::chrono::milliseconds defaultByteTimeout{30000};

  LinuxPrinter();
  explicit LinuxPrinter(std::vector<std::string> devices,
                        std::chrono::milliseconds byteTimeout = defaultByteTimeout);
  ~LinuxPrinter() override;
  LinuxPrinter(const LinuxPrinter&) = delete;
  LinuxPrinter& operator=(const LinuxPrinter&) = delete;

  bool exists() override;
  void initialise() override;
  PortAnswer sendByte(std::uint8_t byte) override;

  // The device that stands for LPT1; empty when there is none.
  const std::string& devicePath();

 private:
  enum class Kind { none, lpDevice, plainFile, fifo };
  void locate();
  bool openDevice();
  std::optional<PortAnswer> writeWithin(std::uint8_t byte);
  PortAnswer statusAfterByte();

  std::vector<std::string> devices_;
  std::chrono::milliseconds byteTimeout_;
  bool located_ = false;
  Kind kind_ = Kind::none;
  std::string path_;
  int fd_ = -1;
};

}  // namespace kolp
