#pragma once
// LPT1 as a device of this host: a printer device of the lp or usblp driver, or a regular
// file or a FIFO standing in for a printer whose status is always good. The device is the
// first of a list that is there, found once; a path the user named that does not exist yet
// names a file to print into, made when printing starts.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/linux/printer/printer_wait.h"
#include "platform/printer_port.h"

namespace kolp {

// The PC status byte for a status byte of the lp driver (LPGETSTATUS).
std::uint8_t pcStatusFromLpStatus(int lpStatus);

// Where LPT1 is looked for.
struct DeviceList {
  std::vector<std::string> paths;  // tried in order
  // The one path the user named: its own trouble is what a failure reports, and when it does
  // not exist it is a file to be made (but for a name under /dev, a device not plugged in).
  bool namedByUser = false;
  // What a failure reports when no path of the list is there.
  std::string whenNone;
  // The file the printout is read from: CATALOG, in the directory the program runs in. A
  // path that leads to that very file when printing starts is refused.
  std::string printedFrom = "CATALOG";
};

// How the reports tell the user to choose another printer.
inline constexpr const char* howToChooseAPrinter = "set KOLP_PRINTER to a device, a file, lp or lp:QUEUE";

// What a run that found no printer at all reports: why there is no print queue (`noQueue`),
// the devices it tried, and how to name a printer.
std::string noPrinterText(const std::vector<std::string>& devices, const std::string& noQueue = "no default print queue");

class DevicePort : public PrinterPort {
 public:
  DevicePort(DeviceList devices, EndAsked endAsked, std::chrono::milliseconds byteTimeout = defaultByteTimeout);
  ~DevicePort() override;
  DevicePort(const DevicePort&) = delete;
  DevicePort& operator=(const DevicePort&) = delete;

  bool exists() override;
  // A printer device is opened and reset now (its answer is ignored); a stand-in file or FIFO
  // is left alone until the first byte, so that a run that does not print does not touch it.
  void initialise() override;
  PortAnswer sendByte(std::uint8_t byte) override;
  // A device has nothing left to do at the end of a printout.
  PortAnswer finishPrintout() override;
  std::string failureReason() const override { return reason_; }

  // The device that stands for LPT1; empty when there is none.
  const std::string& devicePath();

 private:
  enum class Device { none, lpDevice, plainFile, fifo };
  static Device deviceOf(unsigned mode);  // of a stat mode
  void locate();
  // Open the device for the first byte: nothing when it is open, else the failure's answer.
  std::optional<PortAnswer> openDevice();
  std::optional<PortAnswer> createFile();
  // Whether the open stand-in file is the file the printout is read from.
  bool isThePrintedFile() const;
  PortAnswer statusAfterByte();
  std::string errorText(int error) const;
  // The answer, with why it failed in the report.
  PortAnswer failed(PortAnswer answer, const std::string& why);

  DeviceList devices_;
  EndAsked endAsked_;
  std::chrono::milliseconds byteTimeout_;
  bool located_ = false;
  Device device_ = Device::none;
  bool toCreate_ = false;  // the named file is not there yet: the first byte makes it
  std::string path_;
  int fd_ = -1;
  std::string reason_;
};

}  // namespace kolp
