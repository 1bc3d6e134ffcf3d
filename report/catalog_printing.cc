#include "report/catalog_printing.h"

namespace kolp {

namespace {

// The key waited for at the print offer: a single key, shown after the question once it is
// pressed. An extended key and a pending Ctrl-Break count as keys too, and decline.
Text waitForKey(Runtime& rt) {
  Text key;
  do {
    key = rt.console.pollKey();
  } while (key.empty());
  return key;
}

}  // namespace

void offerPrinting(ProgramState& /*state*/, Runtime& rt, Printer& printer) {
  rt.atStep(2340);  // ask whether to print
  rt.console.moveCursor(9, 14);
  rt.console.printText("Print Report from CATALOG Now? (Yes or No): ");
  rt.atStep(2350);  // take one key and show it
  Text key = waitForKey(rt);
  rt.console.printLine(key);
  if (key != Text("Y") && key != Text("y")) return;

  rt.atStep(2370);  // wait for the paper; the line typed does not matter
  rt.console.moveCursor(11, 10);
  rt.console.promptedInput("Position Paper in Printer.  Press Any Key to Print...");

  // Closing all files gives CATALOG its Ctrl-Z, so the read-back stops where the catalog ends.
  rt.atStep(2390);  // close all files and open CATALOG as file 1
  rt.files.closeAll();
  rt.files.openInput(1, "CATALOG");
  for (;;) {
    // A long printout is long work like the index pass: a host's request to end (a SIGTERM,
    // or the terminal gone) ends the run between two lines, as a break does.
    rt.console.keepAlive();
    rt.atStep(2400);  // end test of CATALOG
    if (rt.files.atEnd(1)) break;
    rt.atStep(2410);  // read a line of CATALOG and print it
    printer.printerLine(rt.files.readLine(1));
  }
  rt.atStep(2430);  // the closing form feed, which ends the printout
  printer.printerLine(charOf(12));
  printer.finishPrintout();
}

}  // namespace kolp
