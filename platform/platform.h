#pragma once
// Everything the program needs of its host, handed to runProgram.

#include "platform/clock_source.h"
#include "platform/display.h"
#include "platform/host_files.h"
#include "platform/keyboard.h"
#include "platform/printer_port.h"

namespace kolp {

struct Platform {
  TextDisplay& display;
  Keyboard& keyboard;
  HostFiles& files;
  PrinterPort& printer;
  ClockSource& clock;
};

}  // namespace kolp
