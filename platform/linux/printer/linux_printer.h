#pragma once
// LPT1 on Linux, chosen when the program starts: a queue of the print service, whose client
// `lp` takes the printout as one job through a pipe, or the first existing device of a list
// (a printer device of the lp driver, or a regular file or a FIFO standing in for a printer
// whose status is always good). The print service's default destination is asked for in the
// background, so that a slow or silent print service never holds up the first screen.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/linux/printer/print_client.h"
#include "platform/printer_port.h"

namespace kolp {

// The PC status byte for a status byte of the lp driver (LPGETSTATUS).
std::uint8_t pcStatusFromLpStatus(int lpStatus);
// The answer the port gives for a failed open, write, poll or status request.
PortAnswer answerFromErrno(int error);
// The devices tried for LPT1, in order, as the build was configured.
std::vector<std::string> buildTimePrinterDevices();

// Where the printout goes: the first existing device of a list, a print queue, or the print
// service's default destination as lpstat reports it when there is one, else the devices.
struct PrinterChoice {
  enum class Kind { devices, printQueue, serviceDefault };
  Kind kind = Kind::devices;
  std::vector<std::string> devices;  // tried in order for LPT1
  std::string queue;                 // the print queue; empty: the service's default destination
};

// What the choice depends on: the variables KOLP_PRINTER, PRINTER and LPDEST (nothing when
// unset) and whether the service's client lp is on PATH.
struct PrinterSettings {
  std::optional<std::string> kolpPrinter;
  std::optional<std::string> printer;
  std::optional<std::string> lpDest;
  bool clientInstalled = false;
};

// KOLP_PRINTER when it is set: "lp" (the default destination), "lp:QUEUE", or else the path
// of a device; otherwise, when lp is installed, the queue of $PRINTER or $LPDEST, or else the
// service's default destination (lpstat -d) when there is one; otherwise the build's devices.
PrinterChoice choosePrinter(const PrinterSettings& settings, std::vector<std::string> buildDevices);
// The choice for this run, from the environment and PATH.
PrinterChoice printerChoiceOfThisRun();
// The destination in what `lpstat -d` prints; nothing when it names none.
std::optional<std::string> defaultDestinationIn(const std::string& lpstatOutput);

// The print service's default destination, waited for while `stop` allows: nothing when
// there is none, or when the wait was stopped.
using DefaultDestination = std::function<std::optional<std::string>(const std::function<bool()>& stop)>;

// `lpstat -d`, asked in the C locale (so that its words are the ones looked for) when the
// object is made, its answer taken when it is first needed: a print service that is slow to
// answer or does not answer at all costs the run nothing until it prints. An answer not come
// within five seconds of the question is none. A question still open when the object goes is
// abandoned: lpstat is killed and reaped.
class DefaultDestinationQuery {
 public:
  DefaultDestinationQuery();
  ~DefaultDestinationQuery();
  DefaultDestinationQuery(const DefaultDestinationQuery&) = delete;
  DefaultDestinationQuery& operator=(const DefaultDestinationQuery&) = delete;
  std::optional<std::string> answer(const std::function<bool()>& stop);

 private:
  ClientProcess lpstat_;
  std::chrono::steady_clock::time_point deadline_;
  std::optional<std::optional<std::string>> answer_;
};

class LinuxPrinter : public PrinterPort {
 public:
  // How long one byte may wait for a busy printer before the port reports a time-out.
  static constexpr std::chrono::milliseconds defaultByteTimeout{30000};

  // How long the print service's client may take, after the last byte, to hand the job over.
  static constexpr std::chrono::milliseconds defaultJobTimeout{30000};
  // Bytes gathered before they go into the pipe to the print service's client.
  static constexpr std::size_t queueChunk = 4096;

  // endRequested tells whether the host has asked the program to end; a wait for a busy
  // printer is then cut short. A choice of the service's default destination is settled by
  // `defaultDestination` (none when it is not given) when printing starts.
  explicit LinuxPrinter(PrinterChoice choice, std::function<bool()> endRequested = {},
                        DefaultDestination defaultDestination = {},
                        std::chrono::milliseconds byteTimeout = defaultByteTimeout,
                        std::chrono::milliseconds jobTimeout = defaultJobTimeout);
  explicit LinuxPrinter(std::vector<std::string> devices,
                        std::chrono::milliseconds byteTimeout = defaultByteTimeout);
  ~LinuxPrinter() override;
  LinuxPrinter(const LinuxPrinter&) = delete;
  LinuxPrinter& operator=(const LinuxPrinter&) = delete;

  bool exists() override;
  void initialise() override;
  PortAnswer sendByte(std::uint8_t byte) override;
  // A print queue takes the job now: the pipe to its client is closed and the client waited
  // for. A device has nothing left to do.
  PortAnswer finishPrintout() override;

  // The device that stands for LPT1; empty when there is none.
  const std::string& devicePath();
  // The client's command line for a print queue, as the reports name it ("lp -d QUEUE").
  std::string clientCommand() const;
  // Why the print service failed the printout, for standard error once the terminal is given
  // back: the client's command and its own message. Nothing when it did not fail.
  const std::optional<std::string>& hostReport() const { return hostReport_; }

 private:
  enum class Kind { none, lpDevice, plainFile, fifo, printQueue };
  // Whether the choice waits for the service's default destination.
  bool unsettled() const { return choice_.kind == PrinterChoice::Kind::serviceDefault; }
  // Settles such a choice; false when an end request cut the wait for the answer short.
  bool settle();
  void locate();
  bool openDevice();
  std::optional<PortAnswer> writeWithin(std::string_view bytes, std::size_t& done);
  PortAnswer statusAfterByte();
  PortAnswer sendToQueue(std::uint8_t byte);
  std::optional<PortAnswer> passPendingToClient();
  PortAnswer answerForEndedClient();
  PortAnswer clientFailed(PortAnswer answer, const std::string& why);

  PrinterChoice choice_;
  std::function<bool()> endRequested_;
  DefaultDestination defaultDestination_;
  std::chrono::milliseconds byteTimeout_;
  std::chrono::milliseconds jobTimeout_;
  bool located_ = false;
  Kind kind_ = Kind::none;
  std::string path_;
  int fd_ = -1;
  ClientProcess client_;
  bool clientStarted_ = false;
  std::string pending_;  // bytes taken for the print queue, not yet in the pipe
  std::optional<std::string> hostReport_;
};

}  // namespace kolp
