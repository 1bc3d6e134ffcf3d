#pragma once
// Which port stands for LPT1 on Linux, chosen when the program starts: KOLP_PRINTER when it
// is set; else the print service's default destination ($PRINTER, $LPDEST, or what lpstat -d
// names) when its client lp is installed; else the first device of the build's list.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/linux/printer/default_destination.h"
#include "platform/linux/printer/device_port.h"
#include "platform/linux/printer/printer_wait.h"
#include "platform/printer_port.h"

namespace kolp {

// The devices tried for LPT1, in order, as the build was configured.
std::vector<std::string> buildTimePrinterDevices();

// Where the printout goes: a device of a list, a print queue, or the print service's default
// destination as lpstat reports it when there is one, else the devices.
struct PrinterChoice {
  enum class Kind { devices, printQueue, serviceDefault };
  Kind kind = Kind::devices;
  DeviceList devices;  // devices, and serviceDefault when the service names none
  std::string queue;   // printQueue; empty: the client's own default destination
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
// of a device or of a file to print into; otherwise, when lp is installed, the queue of
// $PRINTER or $LPDEST, or else the service's default destination (lpstat -d) when there is
// one; otherwise the build's devices.
PrinterChoice choosePrinter(const PrinterSettings& settings, std::vector<std::string> buildDevices);
// The choice for this run, from the environment and PATH.
PrinterChoice printerChoiceOfThisRun();

// The port of the choice. Its waits for a busy printer or a slow client are cut short when
// `endAsked` says so; a choice of the service's default destination takes `destination`'s
// answer when printing starts.
std::unique_ptr<PrinterPort> portFor(PrinterChoice choice, EndAsked endAsked, DefaultDestination destination);

}  // namespace kolp
