/*
 * Splits the choice of printer into a pure decision and its surroundings. printerChoiceOfThisRun
 * reads the environment and looks for lp on PATH, choosePrinter decides from those settings alone,
 * and portFor builds the matching port out of the choice it is given. Nothing is opened or asked
 * of the print service while choosing.
 */
#include "platform/linux/printer/choice.h"

#include <cstdlib>

#include "platform/linux/printer/queue_port.h"
#include "platform/linux/printer/service_default_port.h"
#include "platform/linux/process/child_program.h"

#ifndef KOLP_PRINTER_DEVICE_LIST
// A build that sets its own list gives comma-separated string literals, since the macro is
// expanded as the elements of a braced vector.
#define KOLP_PRINTER_DEVICE_LIST "/dev/lp0", "/dev/usb/lp0"
#endif

namespace kolp {

namespace {

std::optional<std::string> variable(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::string(value);
}

}  // namespace

std::vector<std::string> buildTimePrinterDevices() { return {KOLP_PRINTER_DEVICE_LIST}; }

// An empty variable counts as unset. A path that is literally "lp" is written "./lp". The
// queue named by $PRINTER or $LPDEST is handed to lp by name, so that it is the one this
// order chose, whatever lp itself would prefer.
PrinterChoice choosePrinter(const PrinterSettings& settings, std::vector<std::string> buildDevices) {
  PrinterChoice choice;
  if (const std::optional<std::string>& wanted = settings.kolpPrinter; wanted && !wanted->empty()) {
    if (*wanted == "lp") {
      choice.kind = PrinterChoice::Kind::printQueue;
    } else if (wanted->starts_with("lp:")) {
      choice.kind = PrinterChoice::Kind::printQueue;
      // "lp:front-desk" leaves "front-desk"; a bare "lp:" leaves an empty queue, the same choice
      // as "lp".
      choice.queue = wanted->substr(3);
    } else {
      // The true marks the path as the user's own, which lets DevicePort make a missing file and
      // name the path in its failure reason.
      choice.devices = DeviceList{{*wanted}, true, {}};
    }
    return choice;
  }
  // The text is put together first because the next line moves the list away.
  std::string whenNone = noPrinterText(buildDevices);
  choice.devices = DeviceList{std::move(buildDevices), false, std::move(whenNone)};
  if (settings.clientInstalled) {
    std::optional<std::string> queue;
    if (settings.printer && !settings.printer->empty()) queue = settings.printer;
    else if (settings.lpDest && !settings.lpDest->empty()) queue = settings.lpDest;
    if (queue) {
      choice.kind = PrinterChoice::Kind::printQueue;
      choice.queue = *queue;
      choice.devices = DeviceList{};
    } else {
      // The devices stay in the choice here, as the fallback when the service names no
      // destination.
      choice.kind = PrinterChoice::Kind::serviceDefault;
    }
  }
  return choice;
}

PrinterChoice printerChoiceOfThisRun() {
  PrinterSettings settings;
  settings.kolpPrinter = variable("KOLP_PRINTER");
  settings.printer = variable("PRINTER");
  settings.lpDest = variable("LPDEST");
  settings.clientInstalled = findOnPath("lp", searchPathOfThisProcess()).has_value();
  return choosePrinter(settings, buildTimePrinterDevices());
}

std::unique_ptr<PrinterPort> portFor(PrinterChoice choice, EndAsked endAsked, DefaultDestination destination) {
  switch (choice.kind) {
    case PrinterChoice::Kind::printQueue: return std::make_unique<QueuePort>(std::move(choice.queue), std::move(endAsked));
    case PrinterChoice::Kind::serviceDefault:
      return std::make_unique<ServiceDefaultPort>(std::move(destination), std::move(choice.devices), std::move(endAsked));
    case PrinterChoice::Kind::devices: break;
  }
  return std::make_unique<DevicePort>(std::move(choice.devices), std::move(endAsked));
}

}  // namespace kolp
