#pragma once
// A printer port for tests: keeps the bytes it takes and can answer with a chosen status
// from a chosen byte on. A byte answered with a time-out or an I/O error, or handed over
// after the device has gone or while the port stays busy until an end request, is not taken;
// out of paper alone still takes it. The end of the printout is counted and can be answered
// with a chosen status. A failure can come with the host's reason.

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
  // From byte number n on, the printer stays busy until the host asks the program to end.
  void busyUntilEndFrom(int n) { busyFrom_ = n; }
  // The end of the printout is answered with this status.
  void answerAtFinish(std::uint8_t status) { finishStatus_ = status; }
  int finishes() const { return finishes_; }
  // What the port gives as the host's reason for its failures.
  void failWithReason(std::string reason) { reason_ = std::move(reason); }

  bool exists() override { return present_; }
  void initialise() override { ++initialisations_; }
  PortAnswer sendByte(std::uint8_t byte) override;
  PortAnswer finishPrintout() override;
  std::string failureReason() const override { return reason_; }

 private:
  bool present_;
  std::string bytes_;
  int initialisations_ = 0;
  int sent_ = 0;
  int faultFrom_ = 0;
  std::uint8_t faultStatus_ = 0;
  int goneFrom_ = 0;
  int busyFrom_ = 0;
  std::uint8_t finishStatus_ = 0;
  int finishes_ = 0;
  std::string reason_;
};

}  // namespace kolp
