#pragma once
// A printer port for tests: keeps the bytes it takes and can answer with a chosen status
// from a chosen byte on. A byte answered with a time-out or an I/O error, or handed over
// after the device has gone, is not taken; out of paper alone still takes it.

#include <string>

#include "platform/printer_port.h"

namespace kolp {

class RecordedPrinter : public PrinterPort {
 public:
  explicit RecordedPrinter(bool present = true) : present_(present) {}

  const std::string& bytes() const { return bytes_; }
  int initialisations() const { return initialisations_; }
  // Bytes handed over, taken or not.
  int handed() const { return sent_; }
  // From byte number n on (counting from 1), every byte is answered with this status.
  void answerFrom(int n, std::uint8_t status) { faultFrom_ = n; faultStatus_ = status; }
  // From byte number n on, the device is gone.
  void goneFrom(int n) { goneFrom_ = n; }

  bool exists() override { return present_; }
  void initialise() override { ++initialisations_; }
  PortAnswer sendByte(std::uint8_t byte) override;

 private:
  bool present_;
  std::string bytes_;
  int initialisations_ = 0;
  int sent_ = 0;
  int faultFrom_ = 0;
  std::uint8_t faultStatus_ = 0;
  int goneFrom_ = 0;
};

}  // namespace kolp
