/*
 * Checks which printer is chosen and when the print service's default destination is asked for and
 * waited on. The first tests are pure: they pass settings or lpstat output straight to the
 * functions. The later ones put shell scripts in the place of lp and lpstat, and judge by the
 * files these write, by elapsed time and by the process group left behind.
 */
#include "platform/linux/printer/choice.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "platform/linux/printer/service_default_port.h"
#include "testing/stand_in_programs.h"

namespace kolp {
namespace {

using Clock = std::chrono::steady_clock;

TEST(PrinterChoice, FollowsKolpPrinterThenTheDefaultDestinationThenTheBuildsDevices) {
  const std::vector<std::string> build{"/dev/lp0", "/dev/usb/lp0"};
  using Kind = PrinterChoice::Kind;
  struct Case {
    const char* what;
    std::optional<std::string> kolpPrinter, printer, lpDest;
    bool clientInstalled;
    Kind kind;
    std::string queue;
    std::vector<std::string> devices;
    bool namedByUser;
  };
  const std::nullopt_t unset = std::nullopt;
  // Two rows are easy to misread. "lp:QUEUE" is obeyed even with no client installed, because
  // KOLP_PRINTER is taken before lp is considered, while "no client" ignores both $PRINTER and
  // $LPDEST. In "then $LPDEST" the empty $PRINTER must fall through instead of choosing a queue
  // without a name.
  const Case cases[] = {
      {"a path", "/tmp/paper", "office", unset, true, Kind::devices, "", {"/tmp/paper"}, true},
      {"lp", "lp", "office", unset, true, Kind::printQueue, "", {}, false},
      {"lp:QUEUE", "lp:front-desk", unset, unset, false, Kind::printQueue, "front-desk", {}, false},
      {"lp: with no queue", "lp:", unset, unset, true, Kind::printQueue, "", {}, false},
      {"a file named lp", "./lp", unset, unset, true, Kind::devices, "", {"./lp"}, true},
      {"empty is unset", "", unset, unset, false, Kind::devices, "", build, false},
      {"$PRINTER first", unset, "office", "back", true, Kind::printQueue, "office", {}, false},
      {"then $LPDEST", unset, "", "back", true, Kind::printQueue, "back", {}, false},
      // lpstat -d is asked, and the devices are what is left when it names no destination.
      {"then lpstat -d", unset, unset, unset, true, Kind::serviceDefault, "", build, false},
      {"no client", unset, "office", "back", false, Kind::devices, "", build, false},
  };
  for (const Case& c : cases) {
    PrinterChoice choice = choosePrinter(PrinterSettings{c.kolpPrinter, c.printer, c.lpDest, c.clientInstalled}, build);
    EXPECT_EQ(choice.kind, c.kind) << c.what;
    EXPECT_EQ(choice.queue, c.queue) << c.what;
    // For a print queue the expected list is empty, so a build device left in the choice fails
    // here.
    EXPECT_EQ(choice.devices.paths, c.devices) << c.what;
    EXPECT_EQ(choice.devices.namedByUser, c.namedByUser) << c.what << ": a missing file is made only when named";
  }
}

TEST(PrinterChoice, NoPrinterAtAllSaysWhatWasTriedAndHowToChooseOne) {
  struct Case {
    std::vector<std::string> build;
    std::string report;
  };
  const Case cases[] = {
      {{"/dev/lp0", "/dev/usb/lp0"},
       "no printer: no default print queue and no /dev/lp0 or /dev/usb/lp0; "
       "set KOLP_PRINTER to a device, a file, lp or lp:QUEUE"},
      {{"/dev/usb/lp1"},
       "no printer: no default print queue and no /dev/usb/lp1; set KOLP_PRINTER to a device, a file, lp or lp:QUEUE"},
      {{"/a", "/b", "/c"},
       "no printer: no default print queue and no /a, /b or /c; set KOLP_PRINTER to a device, a file, lp or lp:QUEUE"},
  };
  for (const Case& c : cases) {
    // The report must be the same with and without lp, as both the devices and the service's
    // default destination can end with no printer.
    for (bool clientInstalled : {false, true}) {
      PrinterChoice choice = choosePrinter(PrinterSettings{{}, {}, {}, clientInstalled}, c.build);
      EXPECT_EQ(choice.devices.whenNone, c.report);
    }
  }
}

TEST(PrinterChoice, ReadsTheDefaultDestinationFromLpstat) {
  EXPECT_EQ(defaultDestinationIn("system default destination: office\n"), "office");
  // Lines before the answer are skipped and the blank after the queue name is trimmed off.
  EXPECT_EQ(defaultDestinationIn("lpstat: warning\nsystem default destination: a-b_c \n"), "a-b_c");
  // The words looked for occur in this line too, but not at its start, so it names no queue.
  EXPECT_EQ(defaultDestinationIn("no system default destination\n"), std::nullopt);
  EXPECT_EQ(defaultDestinationIn("system default destination: \n"), std::nullopt);
  EXPECT_EQ(defaultDestinationIn(""), std::nullopt);
}

class ServiceDefault : public ::testing::Test {
 protected:
  StandInPrograms programs;
};

// The default destination is not waited for at the start (the presence test and the set-up),
// only when the first byte is printed; then it is the queue the service names, or else the
// first device of the list, and without one the printer is gone as an absent one would be.
TEST_F(ServiceDefault, TheServicesDefaultDestinationIsSettledWhenPrintingStarts) {
  std::string args = programs.path("args"), job = programs.path("job"), paper = programs.path("paper");
  programs.put("lp", "printf '%s\\n' \"$@\" > " + args + "; cat > " + job);
  struct Case {
    const char* what;
    std::optional<std::string> destination;
    std::vector<std::string> devices;
    std::string jobArgs, onPaper;
    bool gone;
  };
  const Case cases[] = {
      {"a destination", "hall", {paper}, "-s\n-t\nCATALOG\n-d\nhall\n", "", false},
      {"none: the device", std::nullopt, {programs.path("missing"), paper}, "", "AB\x0c", false},
      {"none and no device", std::nullopt, {programs.path("missing")}, "", "", true},
  };
  for (const Case& c : cases) {
    // A device file is appended to, so it is emptied for each case; otherwise the last row would
    // find the "AB" and form feed of the row before it.
    writeFile(paper, "");
    // With the old file gone, arguments found afterwards can only come from an lp run in this
    // case.
    std::filesystem::remove(args);
    std::filesystem::remove(job);
    int asked = 0;
    ServiceDefaultPort printer(
        [&](const std::function<bool()>&) {
          ++asked;
          return DestinationAnswer{c.destination, {}};
        },
        DeviceList{c.devices, false, "no printer here"}, {});
    // This holds even in the row with no device at all: whether there is a printer is not known
    // until the service has been asked.
    EXPECT_TRUE(printer.exists()) << c.what;
    printer.initialise();
    EXPECT_EQ(asked, 0) << c.what << ": the start waited for the print service";
    PortAnswer answer{};
    for (char byte : std::string("AB\x0c")) {
      answer = printer.sendByte(static_cast<std::uint8_t>(byte));
      if (answer.deviceGone) break;
    }
    EXPECT_EQ(answer.deviceGone, c.gone) << c.what;
    if (!c.gone) {
      // The mask covers out of paper (0x20) and I/O error (0x08); a good answer may still have
      // other bits set, such as select (0x10).
      EXPECT_EQ(printer.finishPrintout().status & 0x29, 0) << c.what;
    }
    EXPECT_EQ(printer.failureReason(), c.gone ? "no printer here" : "") << c.what;
    // Up to three bytes were sent, yet the question may be put only once, so the port has to keep
    // its answer.
    EXPECT_EQ(asked, 1) << c.what;
    EXPECT_EQ(readFile(args), c.jobArgs) << c.what;
    EXPECT_EQ(readFile(paper), c.onPaper) << c.what;
  }
}

TEST_F(ServiceDefault, AnEndRequestWhileTheDefaultDestinationIsAwaitedEndsThePrintout) {
  bool end = false;
  ServiceDefaultPort printer(
      [&end](const std::function<bool()>&) {
        // The empty answer that follows looks just like a service without a default destination.
        // Only the end request tells them apart, and the missing device would otherwise make the
        // printer look gone.
        end = true;  // the request comes while the answer is awaited
        return DestinationAnswer{};
      },
      DeviceList{{programs.path("missing")}, false, {}}, [&end] { return end; });
  EXPECT_TRUE(printer.sendByte('A').endRequested);
}

// lpstat played by a script on PATH: the question is put at once, the answer read later.
TEST_F(ServiceDefault, TheDefaultDestinationQueryAsksLpstatWithoutWaitingForIt) {
  struct Case {
    const char* what;
    std::string lpstat;
    std::optional<std::string> answer;
  };
  // The slow script prints its line only if it got LC_ALL=C and -d, so a wrong locale or argument
  // shows as no destination. The failing one prints a good line but exits with 1, and its output
  // must not count.
  const Case cases[] = {
      {"a destination, slowly",
       "sleep 1; [ \"$LC_ALL\" = C ] && [ \"$1\" = -d ] && echo 'system default destination: hall'", "hall"},
      {"none", "echo 'no system default destination'", std::nullopt},
      {"a failing lpstat", "echo 'system default destination: hall'; exit 1", std::nullopt},
  };
  for (const Case& c : cases) {
    programs.put("lpstat", c.lpstat);
    Clock::time_point start = Clock::now();
    DefaultDestinationQuery query;
    // The first script sleeps for a second, so a constructor that waited for it would exceed this
    // half second.
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(500)) << c.what << ": the question waited";
    EXPECT_EQ(query.answer({}), (DestinationAnswer{c.answer, {}})) << c.what;
    // lpstat has already been abandoned by now, so the second answer has to come from the stored
    // one.
    EXPECT_EQ(query.answer({}), (DestinationAnswer{c.answer, {}})) << c.what << ": asked once, answered again";
  }
  programs.remove("lpstat");
  ::setenv("PATH", programs.bin().c_str(), 1);
  EXPECT_EQ(DefaultDestinationQuery().answer({}), DestinationAnswer{}) << "no lpstat at all";
}

// A print service that does not answer within the limit has named no destination, and the
// answer says that it did not answer: it may well have a default queue.
TEST_F(ServiceDefault, APrintServiceThatDoesNotAnswerInTimeIsSaidNotToHaveAnswered) {
  programs.put("lpstat", "sleep 60");
  // The limit runs from this construction, not from the call of answer.
  DefaultDestinationQuery query(std::chrono::milliseconds(200));
  const Clock::time_point start = Clock::now();
  const DestinationAnswer answer = query.answer({});
  EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(1000)) << "the limit was not kept";
  EXPECT_EQ(answer, (DestinationAnswer{std::nullopt, "no answer from the print service within 200 ms (lpstat -d)"}));
  // The query has stored its timed-out answer, so the port gets it without a second wait. It is
  // captured by reference and must outlive the port.
  ServiceDefaultPort printer([&query](const std::function<bool()>& stop) { return query.answer(stop); },
                             DeviceList{{programs.path("lp0")}, false, noPrinterText({programs.path("lp0")})}, {});
  EXPECT_TRUE(printer.sendByte('A').deviceGone);
  EXPECT_EQ(printer.failureReason(), "no printer: no answer from the print service within 200 ms (lpstat -d) and no " +
                                         programs.path("lp0") + "; set KOLP_PRINTER to a device, a file, lp or lp:QUEUE");
}

TEST_F(ServiceDefault, AQueryNoLongerWantedLeavesNoProcessAndItsWaitCanBeStopped) {
  std::string pidFile = programs.path("pid");
  // The shell's own process id is written out and used below as the id of the whole group, so the
  // child has to lead a group of its own.
  programs.put("lpstat", "echo $$ > " + pidFile + "; sleep 60");
  pid_t group = 0;
  Clock::time_point gone;
  {
    DefaultDestinationQuery query;
    // 200 ms is far below the default limit of five seconds, so it is the stop that ends the wait,
    // not the deadline.
    const Clock::time_point endAt = Clock::now() + std::chrono::milliseconds(200);
    EXPECT_EQ(query.answer([endAt] { return Clock::now() >= endAt; }), DestinationAnswer{});
    EXPECT_LT(Clock::now() - endAt, std::chrono::milliseconds(150)) << "the wait went on";
    // Gives the script about a second (100 times 10 ms) to write its id, since std::stoi throws on
    // an empty string.
    for (int i = 0; i < 100 && readFile(pidFile).empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    group = std::stoi(readFile(pidFile));
    EXPECT_TRUE(processGroupLeft(group)) << "a stopped wait must leave lpstat at its work";
    // Taken just before the query is destroyed at the closing brace, so the last check also counts
    // the time its destructor takes.
    gone = Clock::now();
  }
  // The whole group is looked for, because a sleep that outlived its shell would be a process left
  // behind too.
  EXPECT_TRUE(processGroupGoneWithin(group, std::chrono::milliseconds(300))) << "lpstat is still there";
  EXPECT_LT(Clock::now() - gone, std::chrono::milliseconds(500));
}

}  // namespace
}  // namespace kolp
