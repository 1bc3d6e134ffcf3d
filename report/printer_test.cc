/*
 * Drives Printer against scripted ports and checks two things: the exact bytes that go out, and
 * the error code that a bad answer turns into. A test scripts its RecordedPrinter first, builds a
 * Printer on it and calls initPrinter, since the printer counts as absent until then. It then
 * compares what the port took, how often it was handed a byte, and the printer's column. The
 * end-request test adds a real Console, so that the break end can be followed from the port's
 * answer to the screen.
 */
#include "report/printer.h"

#include <gtest/gtest.h>

#include <string>

#include "base/run_error.h"
#include "runtime/console/console.h"
#include "runtime/end/program_end.h"
#include "testing/recorded_display.h"
#include "testing/recorded_printer.h"
#include "testing/scripted_keyboard.h"

namespace kolp {
namespace {

// The code that a call raises, or 0 when it returns.
template <typename Call>
int codeRaisedBy(Call call) {
  // Only a RunError becomes a number. 0 can stand for "returned" because the codes expected here
  // are 24, 25, 27 and 68.
  try {
    call();
  } catch (const RunError& error) {
    return error.code;
  }
  return 0;
}

TEST(Printer, SendsEachLineFollowedByCarriageReturnAndLineFeed) {
  RecordedPrinter port;
  Printer printer(port);
  printer.initPrinter();
  printer.printerLine("AB C");
  printer.printerLine("");
  // Code 12 is below 32, so it is sent as it stands and does not count as a column.
  printer.printerLine(Text("\x0c"));
  EXPECT_EQ(port.bytes(), std::string("AB C\r\n\r\n\x0c\r\n"));
  EXPECT_EQ(port.initialisations(), 1);
  EXPECT_EQ(printer.printerColumn(), 0);
}

TEST(Printer, AbsentPortRaisesDeviceUnavailableBeforeAnyByte) {
  RecordedPrinter port(false);
  Printer printer(port);
  printer.initPrinter();
  EXPECT_FALSE(printer.present());
  EXPECT_EQ(port.initialisations(), 0);
  EXPECT_EQ(codeRaisedBy([&] { printer.printerLine("X"); }), 68);
  EXPECT_EQ(codeRaisedBy([&] { printer.printerByte(13); }), 68);
  // The presence test in sendChecked comes before the port is called, so not even the first byte
  // is handed over.
  EXPECT_EQ(port.handed(), 0);
}

TEST(Printer, TestsTheStatusBitsInTheirOrder) {
  struct Case {
    std::uint8_t status;
    int code;
  };
  const Case cases[] = {
      {0x00, 0},   // all well
      {0x90, 0},   // not busy and selected: bits the program does not test
      {0x20, 0},   // out of paper without an I/O error is accepted
      {0x28, 27},  // I/O error with out of paper
      {0x29, 27},  // ... even with a time-out as well
      {0x08, 25},  // I/O error alone
      {0x09, 25},  // the I/O error comes before the time-out
      {0x01, 24},  // time-out alone
      {0x21, 24},  // time-out with out of paper
  };
  for (const Case& c : cases) {
    // A fresh port and printer for each case keep the count of handed bytes at 1.
    RecordedPrinter port;
    port.answerFrom(1, c.status);
    Printer printer(port);
    printer.initPrinter();
    EXPECT_EQ(codeRaisedBy([&] { printer.printerByte('A'); }), c.code) << "status " << int(c.status);
    EXPECT_EQ(port.handed(), 1) << "nothing is retried";
  }
}

TEST(Printer, FaultStopsAtTheByteWhereItShowsAndKeepsWhatWasSent) {
  RecordedPrinter port;
  port.answerFrom(3, statusIoError);
  Printer printer(port);
  printer.initPrinter();
  EXPECT_EQ(codeRaisedBy([&] { printer.printerLine("ABCD"); }), 25);
  // The port is handed "C" but does not keep it. The raise unwinds printerLine, so "D" and the
  // closing 13 are never tried.
  EXPECT_EQ(port.bytes(), "AB");
  EXPECT_EQ(port.handed(), 3);
}

TEST(Printer, FaultOnTheCarriageReturnSendsNoLineFeed) {
  RecordedPrinter port;
  // Byte 1 is "A" and byte 2 the 13. The raise comes before the 10 is sent and before the column
  // is reset.
  port.answerFrom(2, statusTimeout);
  Printer printer(port);
  printer.initPrinter();
  EXPECT_EQ(codeRaisedBy([&] { printer.printerLine("A"); }), 24);
  EXPECT_EQ(port.bytes(), "A");
  EXPECT_EQ(port.handed(), 2);
}

TEST(Printer, DeviceThatHasGoneRaisesDeviceUnavailable) {
  RecordedPrinter port;
  port.goneFrom(2);
  Printer printer(port);
  printer.initPrinter();
  EXPECT_EQ(codeRaisedBy([&] { printer.printerLine("AB"); }), 68);
  EXPECT_EQ(port.bytes(), "A");
}

TEST(Printer, OutOfPaperAloneKeepsReceivingBytes) {
  RecordedPrinter port;
  port.answerFrom(1, statusOutOfPaper);
  Printer printer(port);
  printer.initPrinter();
  printer.printerLine("PAGE");
  printer.printerLine("TWO");
  EXPECT_EQ(port.bytes(), "PAGE\r\nTWO\r\n");
}

TEST(Printer, EndsThePrintedLineItselfAfterEightyPrintableCharacters) {
  RecordedPrinter port;
  Printer printer(port);
  printer.initPrinter();
  // One short of lineWidth, so the automatic line end has not yet come.
  for (int i = 0; i < 79; ++i) printer.printerByte('x');
  EXPECT_EQ(printer.printerColumn(), 79);
  // Control bytes other than 13 go out without moving the column.
  printer.printerByte(12);
  printer.printerByte(10);
  printer.printerByte(0);
  EXPECT_EQ(printer.printerColumn(), 79);
  // The 80th printable character brings the count to lineWidth, which sends 13 and 10 and sets the
  // column back to 0.
  printer.printerByte('y');
  EXPECT_EQ(printer.printerColumn(), 0);
  // The length 6 is given because the text holds a zero byte, at which a plain C string would end.
  EXPECT_EQ(port.bytes(), std::string(79, 'x') + std::string("\x0c\n\0y\r\n", 6));
}

TEST(Printer, LineOfEightyCharactersLeavesAnEmptyPrintedLine) {
  RecordedPrinter port;
  Printer printer(port);
  printer.initPrinter();
  printer.printerLine(Text(std::string(80, '=')));
  // The first line end comes from the 80th character, the second from printerLine's own closing
  // 13.
  EXPECT_EQ(port.bytes(), std::string(80, '=') + "\r\n\r\n");
}

TEST(Printer, CarriageReturnStartsTheColumnCountAgain) {
  RecordedPrinter port;
  Printer printer(port);
  printer.initPrinter();
  // The 13 inside the text resets the count at 79. Without that, the first "b" would be the 80th
  // character and force a line end.
  printer.printerLine(Text(std::string(79, 'a') + "\r" + std::string(79, 'b')));
  EXPECT_EQ(port.bytes(), std::string(79, 'a') + "\r\n" + std::string(79, 'b') + "\r\n");
}

TEST(Printer, EveryFailureCarriesThePortsReason) {
  struct Case {
    const char* what;
    bool present;
    int goneAt;
    std::uint8_t status;
    int code;
  };
  const Case cases[] = {
      {"absent", false, 0, 0, 68},
      {"gone", true, 1, 0, 68},
      {"out of paper", true, 0, statusIoError | statusOutOfPaper, 27},
      {"fault", true, 0, statusIoError, 25},
      {"time-out", true, 0, statusTimeout, 24},
  };
  for (const Case& c : cases) {
    RecordedPrinter port(c.present);
    // A goneAt or status of 0 leaves that fault unscripted.
    if (c.goneAt > 0) port.goneFrom(c.goneAt);
    if (c.status != 0) port.answerFrom(1, c.status);
    port.failWithReason("printer /dev/lp0: why");
    Printer printer(port);
    printer.initPrinter();
    try {
      printer.printerByte('A');
      ADD_FAILURE() << c.what << ": nothing was raised";
    } catch (const RunError& error) {
      EXPECT_EQ(error.code, c.code) << c.what;
      EXPECT_EQ(error.hostReason, "printer /dev/lp0: why") << c.what;
    }
  }
}

// A host that has asked the program to end (on Linux, a SIGTERM has come).
class EndingHost : public Keyboard {
 public:
  std::optional<PcKey> pollKey() override { return std::nullopt; }
  std::optional<PcKey> waitKey() override { return std::nullopt; }
  // No Ctrl-Break is reported, so the end can come only from the end request.
  bool takeBreak() override { return false; }
  bool endRequested() override { return true; }
};

TEST(Printer, EndRequestWhileThePrinterIsBusyTakesTheBreakEnd) {
  RecordedDisplay display;
  EndingHost keyboard;
  Console console(display, keyboard);
  console.prepare();
  RecordedPrinter port;
  port.busyUntilEndFrom(3);
  Printer printer(port, [&console] { console.endWhenAsked(); });
  printer.initPrinter();
  // Starts as normal, so a printerLine that returned without unwinding would fail the check below.
  EndKind end = EndKind::normal;
  try {
    printer.printerLine("ABCD");
  } catch (const ProgramEnd& programEnd) {
    end = programEnd.kind;
  }
  EXPECT_EQ(end, EndKind::breakEnd);
  EXPECT_EQ(port.bytes(), "AB");
  EXPECT_EQ(port.handed(), 3) << "nothing is handed over after the byte that waited";
  // The break end starts a new line before it writes, which puts the text on row 2 of the fresh
  // screen.
  EXPECT_NE(rowText(console.frame(), 2).find("*Break*"), std::string::npos);
}

TEST(Printer, WaitCutShortWithoutAnEndRequestIsATimeOut) {
  RecordedPrinter port;
  port.busyUntilEndFrom(1);
  // With no endWhenAsked given, check skips the call and falls through to the time-out, 24.
  Printer printer(port);
  printer.initPrinter();
  EXPECT_EQ(codeRaisedBy([&] { printer.printerByte('A'); }), 24);
}

TEST(Printer, TheEndOfThePrintoutIsTestedLikeAByte) {
  struct Case {
    std::uint8_t status;
    int code;
  };
  const Case cases[] = {{0x00, 0}, {0x20, 0}, {0x08, 25}, {0x28, 27}, {0x01, 24}};
  for (const Case& c : cases) {
    RecordedPrinter port;
    port.answerAtFinish(c.status);
    Printer printer(port);
    printer.initPrinter();
    EXPECT_EQ(codeRaisedBy([&] { printer.finishPrintout(); }), c.code) << int(c.status);
    // The port is told once even when its answer is a fault, because the status is tested only
    // afterwards.
    EXPECT_EQ(port.finishes(), 1);
  }
  RecordedPrinter absent(false);
  Printer none(absent);
  none.initPrinter();
  EXPECT_EQ(codeRaisedBy([&] { none.finishPrintout(); }), 68);
  // As with a byte, an absent port is refused before it is called.
  EXPECT_EQ(absent.finishes(), 0);
}

}  // namespace
}  // namespace kolp
