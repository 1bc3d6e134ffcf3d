/*
 * Drives offerPrinting from the first key to the last printer byte, with scripted keys and a
 * recorded printer. A test writes CATALOG through file 2, queues its keys, initialises the printer
 * and then makes the offer; the keys must be queued first, because the offer polls until it gets
 * one. Results are read from the bytes the port took, the screen rows, the files still open and
 * the step number left in the runtime, which tells where a fault struck. Faults come out as
 * RunError codes, a break at the paper prompt as ProgramEnd.
 */
#include "report/catalog_printing.h"

#include <gtest/gtest.h>

#include <string>

#include "testing/test_runtime.h"
#include "testing/recorded_printer.h"
#include "runtime/end/program_end.h"

namespace kolp {
namespace {

// A whole page header of four lines, 85 bytes with each CR LF counted. The fault positions further
// down are reckoned from its size.
const std::string header =
    " \r\n \r\n   FILE IDENTIFICATION LIST / IN FILE ORDER, As of 04-22-1988      Page  1\r\n \r\n";
const std::string printPrompt = "Print Report from CATALOG Now? (Yes or No): ";
const std::string paperPrompt = "Position Paper in Printer.  Press Any Key to Print...";

// The run as the index pass leaves it: CATALOG open as file 2 with the lines written so far,
// DIRLIST open as file 3.
class CatalogPrinting : public ::testing::Test, public TestRuntime {
 protected:
  // Files 2 and 3 are open so that a yes has something to close before CATALOG is opened again as
  // file 1; a no must leave file 2 as it was.
  void SetUp() override {
    console.prepare();
    console.hideKeyLabels();
    disk.put("DIRLIST", "\r\n\x1a");
    files.openInput(3, "DIRLIST");
    files.openOutput(2, "CATALOG");
  }
  // Writes the bytes to CATALOG as the catalog writer would.
  void writeCatalog(const std::string& bytes) { files.writeText(2, Text(bytes)); }
  // Runs the print offer; gives the code it raised, or 0 when it returned.
  int offer() {
    // Only a RunError becomes a code. Anything else thrown passes through and fails the test that
    // did not expect it.
    try {
      offerPrinting(state, rt, printer);
    } catch (const RunError& error) {
      return error.code;
    }
    return 0;
  }
  std::string row(int n) const { return rowText(console.frame(), n); }

  // Declared before the printer, which is built on it: members are constructed in the order of
  // their declaration.
  RecordedPrinter port;
  Printer printer{port};
};

TEST_F(CatalogPrinting, OnlyLowerOrCapitalYPrints) {
  struct Case {
    const char* name;
    PcKey key;
    bool prints;
    std::string echo;  // what row 9 shows from column 58
    int cursorRow;     // where the echo's line end leaves the cursor, in column 1
  };
  const Case cases[] = {
      {"y", characterKey('y'), true, "y", 11},
      {"Y", characterKey('Y'), true, "Y", 11},
      {"n", characterKey('n'), false, "n", 10},
      {"N", characterKey('N'), false, "N", 10},
      {"Esc", characterKey(27), false, "\x1b", 10},
      {"space", characterKey(' '), false, " ", 10},
      {"up arrow", extendedKey(scanCode::up), false, std::string("\0H", 2), 10},
      // Enter is echoed as a line end of its own, so one more row goes by.
      {"Enter", characterKey(13), false, " ", 11},
  };
  // Each case gets its own console, files and printer, since a yes closes the files, leaves file 1
  // open and fills the port's record.
  for (const Case& c : cases) {
    RecordedDisplay caseDisplay;
    ScriptedKeyboard caseKeyboard;
    MemoryFiles caseHost;
    RecordedPrinter casePort;
    Console caseConsole(caseDisplay, caseKeyboard);
    Printer casePrinter(casePort);
    FileSet caseFiles(caseHost);
    Runtime caseRt{caseConsole, caseFiles, trap, clock};
    caseConsole.prepare();
    caseFiles.openOutput(2, "CATALOG");
    caseFiles.writeText(2, Text(header));
    // The Enter after the key is meant for the paper prompt. On a no that prompt never comes, so
    // the Enter must still be waiting at the end.
    caseKeyboard.press(c.key).type("\r");
    casePrinter.initPrinter();
    offerPrinting(state, caseRt, casePrinter);

    std::string row9 = rowText(caseConsole.frame(), 9);
    // The question starts in column 14, index 13, and is 44 characters long with its closing
    // blank, so the echo begins at index 13 + 44 = 57, which is column 58.
    EXPECT_EQ(row9.substr(13, 44), printPrompt) << c.name;
    EXPECT_EQ(row9.substr(57, c.echo.size()), c.echo) << c.name << " is echoed at column 58";
    EXPECT_EQ(!casePort.bytes().empty(), c.prints) << c.name;
    EXPECT_EQ(caseFiles.isOpen(2), !c.prints) << c.name << ": CATALOG stays open for output on a no";
    EXPECT_EQ(caseKeyboard.finished(), c.prints) << c.name << ": the paper prompt takes the Enter";
    // The cursor tells something about the echo only on a no; on a yes the paper prompt has moved
    // it since.
    if (!c.prints) {
      EXPECT_EQ(caseConsole.cursorRow(), c.cursorRow) << c.name;
      EXPECT_EQ(caseConsole.cursorColumn(), 1) << c.name;
    }
  }
}

TEST_F(CatalogPrinting, PrintsEveryLineThenTheClosingFormFeedButNotTheEndOfFileByte) {
  writeCatalog(header + "BUDGET  .DOC:PROPOSED BUDGET\r\nNOTES   .TXT:\r\n" + "\x0c\r\n" + header);
  // The "no" answers the paper prompt, not the offer: what is typed there is shown but does not
  // stop the printing.
  keyboard.type("y").type("no\r");
  printer.initPrinter();
  EXPECT_EQ(offer(), 0);
  EXPECT_EQ(port.bytes(),
            header + "BUDGET  .DOC:PROPOSED BUDGET\r\nNOTES   .TXT:\r\n\x0c\r\n" + header + "\x0c\r\n");
  // The read-back leaves file 1 open when it returns; closing all files before it took away 2 and
  // 3.
  EXPECT_TRUE(files.isOpen(1));
  EXPECT_FALSE(files.isOpen(2));
  EXPECT_FALSE(files.isOpen(3));
  std::string row11 = row(11);
  EXPECT_EQ(row11.substr(0, 9), std::string(9, ' '));
  // The prompt is 53 characters from column 10, and the two typed after it make 55.
  EXPECT_EQ(row11.substr(9, 55), paperPrompt + "no");
}

TEST_F(CatalogPrinting, EmptyLineAtThePaperPromptStartsPrinting) {
  writeCatalog(header);
  keyboard.type("Y").type("\r");
  printer.initPrinter();
  EXPECT_EQ(offer(), 0);
  EXPECT_EQ(port.bytes(), header + "\x0c\r\n");
}

TEST_F(CatalogPrinting, LinesReachThePrinterAsTheyAreReadBack) {
  // The zero byte is joined on as a std::string of its own, because a plain literal would be cut
  // off at it when converted.
  writeCatalog(header +
               "A       .TXT:ONE\rTWO\r\n"             // a carriage return ends the line
               "B       .TXT:X\nY\r\n"                  // so does a line feed
               "B       .TXT:X\x8d\nY\r\n"              // but not a soft line end
               "C       .TXT:X" + std::string(1, '\0') + "Y\r\n"  // a zero byte is dropped
               "D       .TXT:END\x1aHERE\r\n"           // a Ctrl-Z ends the read-back
               "E       .TXT:NEVER\r\n");
  keyboard.type("y\r");
  printer.initPrinter();
  EXPECT_EQ(offer(), 0);
  EXPECT_EQ(port.bytes(), header +
                              "A       .TXT:ONE\r\nTWO\r\n"
                              "B       .TXT:X\r\nY\r\n"
                              "B       .TXT:X\x8d\nY\r\n"
                              "C       .TXT:XY\r\n"
                              "D       .TXT:END\r\n"
                              "\x0c\r\n");
}

TEST_F(CatalogPrinting, MissingPrinterEndsPrintingAtStep2410WithCatalogComplete) {
  RecordedPrinter absent(false);
  Printer noPrinter(absent);
  // Initialising an absent printer must not raise anything; the fault comes with the first line
  // sent.
  noPrinter.initPrinter();
  writeCatalog(header);
  keyboard.type("y\r");
  try {
    offerPrinting(state, rt, noPrinter);
    FAIL() << "printing went on without a printer";
  } catch (const RunError& error) {
    EXPECT_EQ(error.code, 68);
  }
  EXPECT_EQ(rt.step, 2410);
  EXPECT_EQ(absent.handed(), 0);
  // Closing all files comes before the first printed line, so the catalog already has its Ctrl-Z
  // when the printer fails. The comparison stops at that byte and leaves out whatever the file
  // holds behind it.
  EXPECT_EQ(disk.contents("CATALOG").value_or("").substr(0, header.size() + 1), header + "\x1a");
}

TEST_F(CatalogPrinting, PrinterFaultStopsAtItsByteAndNamesTheStep) {
  const std::string entry = "A       .TXT:ONE\r\n";
  struct Case {
    int faultAt;  // the byte, counted from 1, that the printer answers with the fault
    std::uint8_t status;
    int code;
    StepNumber step;
  };
  const int catalogBytes = static_cast<int>(header.size() + entry.size());
  // The header's 85 bytes and the entry's 18 make 103, so byte 103 is the entry's line feed, still
  // in step 2410. Byte 104 is the form feed and 106 its line feed, both in step 2430. Out of paper
  // together with an I/O error gives 27, the I/O error alone 25.
  const Case cases[] = {
      {1, statusIoError | statusOutOfPaper, 27, 2410},
      {5, statusIoError, 25, 2410},
      {catalogBytes, statusTimeout, 24, 2410},                      // the last line feed
      {catalogBytes + 1, statusIoError | statusOutOfPaper, 27, 2430},  // the form feed
      {catalogBytes + 3, statusTimeout, 24, 2430},                  // its line feed
  };
  for (const Case& c : cases) {
    MemoryFiles caseHost;
    FileSet caseFiles(caseHost);
    ScriptedKeyboard caseKeyboard;
    Console caseConsole(display, caseKeyboard);
    RecordedPrinter casePort;
    Printer casePrinter(casePort);
    Runtime caseRt{caseConsole, caseFiles, trap, clock};
    caseConsole.prepare();
    caseFiles.openOutput(2, "CATALOG");
    caseFiles.writeText(2, Text(header + entry));
    caseKeyboard.type("y\r");
    casePort.answerFrom(c.faultAt, c.status);
    casePrinter.initPrinter();
    int code = 0;
    try {
      offerPrinting(state, caseRt, casePrinter);
    } catch (const RunError& error) {
      code = error.code;
    }
    EXPECT_EQ(code, c.code) << "fault at byte " << c.faultAt;
    EXPECT_EQ(caseRt.step, c.step) << "fault at byte " << c.faultAt;
    const std::string everything = header + entry + "\x0c\r\n";
    // The byte answered with the fault counts as handed over but not as printed: a fault at byte 5
    // leaves four bytes in the record.
    EXPECT_EQ(casePort.bytes(), everything.substr(0, c.faultAt - 1)) << "fault at byte " << c.faultAt;
    EXPECT_EQ(casePort.handed(), c.faultAt) << "nothing after the fault is sent";
  }
}

TEST_F(CatalogPrinting, PrintoutEndsAfterTheClosingFormFeedAndAQueueRefusingItIsAFault) {
  writeCatalog(header);
  keyboard.type("y\r");
  // Every byte is accepted here and only the end of the printout is refused, so the fault still
  // carries step 2430, that of the form feed.
  port.answerAtFinish(statusIoError);
  printer.initPrinter();
  EXPECT_EQ(offer(), 25);
  EXPECT_EQ(rt.step, 2430);
  EXPECT_EQ(port.bytes(), header + "\x0c\r\n") << "the whole printout went before the end";
  EXPECT_EQ(port.finishes(), 1);
}

TEST_F(CatalogPrinting, OutOfPaperAloneDoesNotStopPrinting) {
  writeCatalog(header);
  // From the third byte on the status has the out-of-paper bit without the I/O error bit; code 27
  // needs both.
  port.answerFrom(3, statusOutOfPaper);
  keyboard.type("y\r");
  printer.initPrinter();
  EXPECT_EQ(offer(), 0);
  EXPECT_EQ(port.bytes(), header + "\x0c\r\n");
}

TEST_F(CatalogPrinting, BreakAtThePaperPromptEndsTheRunBeforeAnythingIsPrinted) {
  writeCatalog(header);
  keyboard.type("y").pressBreak();
  printer.initPrinter();
  EXPECT_THROW(
      {
        try {
          offerPrinting(state, rt, printer);
        } catch (const ProgramEnd& end) {
          EXPECT_EQ(end.kind, EndKind::breakEnd);
          // Thrown again so that EXPECT_THROW sees it; the inner catch is there only to check the
          // kind of end.
          throw;
        }
      },
      ProgramEnd);
  EXPECT_TRUE(port.bytes().empty());
  EXPECT_TRUE(files.isOpen(2)) << "CATALOG is left for the end sequence to close";
}

TEST_F(CatalogPrinting, CtrlBreakPressedBeforeTheOfferDeclinesIt) {
  writeCatalog(header);
  // The same key ends the run at the paper prompt, but here it is read as an ordinary key, code 3,
  // which is echoed and is neither "Y" nor "y".
  keyboard.pressBreak();
  printer.initPrinter();
  EXPECT_EQ(offer(), 0);
  EXPECT_EQ(row(9)[57], '\x03');
  EXPECT_TRUE(port.bytes().empty());
}

}  // namespace
}  // namespace kolp
