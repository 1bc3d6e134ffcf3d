// What a run that cannot print says on standard error: each failure of the port the choice
// gives raises its code with a reason that names the device or the queue and says what the
// host said, and a run with no printer at all says how to choose one.

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "base/run_error.h"
#include "platform/linux/printer/choice.h"
#include "report/printer.h"
#include "testing/stand_in_programs.h"

namespace kolp {
namespace {

// The code and the host's reason of the first failure while a small printout goes to the
// port of the choice; code 0 when it went through.
RunError printThrough(PrinterChoice choice) {
  std::unique_ptr<PrinterPort> port = portFor(std::move(choice), {}, {});
  Printer printer(*port);
  printer.initPrinter();
  try {
    printer.printerLine("AB");
    printer.finishPrintout();
  } catch (const RunError& error) {
    return error;
  }
  return RunError{};
}

TEST(PrinterMessages, EachFailureNamesTheDeviceOrQueueAndTheHostsReason) {
  StandInPrograms programs;
  const std::string dir = programs.path("");
  const std::string readOnly = programs.path("read-only");
  std::filesystem::create_directory(readOnly);
  chmod(readOnly.c_str(), 0500);
  // Root may write anywhere it has a writable file system; /sys takes no new files from anyone.
  const std::string uncreatable = geteuid() == 0 ? "/sys/kolp-printer.out" : readOnly + "/printer.out";
  const std::string setKolpPrinter = "; set KOLP_PRINTER to a device, a file, lp or lp:QUEUE";
  struct Case {
    const char* what;
    std::optional<std::string> kolpPrinter;
    std::optional<std::string> lp;  // the stand-in client's script; nothing: no lp on PATH
    int code;
    std::string reason;  // the whole reason, or its beginning when it ends in "..."
  };
  const Case cases[] = {
      // A missing name under /dev is a printer not plugged in, also where a directory of the
      // path is missing too, as /dev/usb is before the first USB printer.
      {"a missing device", "/dev/kolp-no-such-printer", std::nullopt, 68,
       "printer /dev/kolp-no-such-printer: not plugged in or switched off (no such device)"},
      {"a device in a directory the kernel has not made", "/dev/kolp-no-such-bus/lp9", std::nullopt, 68,
       "printer /dev/kolp-no-such-bus/lp9: not plugged in or switched off (no such device)"},
      {"a directory that does not exist", dir + "no-such-directory/printer.out", std::nullopt, 68,
       "printer " + dir + "no-such-directory/printer.out: cannot create it: No such file or directory"},
      {"a file that cannot be made", uncreatable, std::nullopt, 68, "printer " + uncreatable + ": cannot create it: ..."},
      {"a directory", dir, std::nullopt, 68, "printer " + dir + ": a directory"},
      {"no printer at all", std::nullopt, std::nullopt, 68,
       "no printer: no default print queue and no " + dir + "lp0" + setKolpPrinter},
      {"a queue that refuses the job", "lp:nosuch",
       "cat > /dev/null; echo 'lp: Error - The printer or class does not exist.' >&2; exit 1", 25,
       "lp -d nosuch: lp: Error - The printer or class does not exist."},
      {"a missing lp", "lp:office", std::nullopt, 68, "lp -d office: No such file or directory"},
      {"lp's own name once", "lp", "cat > /dev/null; echo 'lp: Error - no default destination available.' >&2; exit 1",
       25, "lp: Error - no default destination available."},
      {"a client that ends without a word", "lp:hall", "cat > /dev/null; exit 3", 25,
       "lp -d hall: ended without taking the job"},
  };
  for (const Case& c : cases) {
    // Without a stand-in, PATH holds no lp at all, not even the host's own.
    if (c.lp) programs.put("lp", *c.lp);
    else programs.remove("lp");
    const std::string searchPath = programs.bin() + (c.lp ? ":/usr/bin:/bin" : "");
    ::setenv("PATH", searchPath.c_str(), 1);
    PrinterSettings settings{c.kolpPrinter, std::nullopt, std::nullopt, false};
    const RunError error = printThrough(choosePrinter(settings, {dir + "lp0"}));
    EXPECT_EQ(error.code, c.code) << c.what;
    if (c.reason.ends_with("...")) {
      const std::string lead = c.reason.substr(0, c.reason.size() - 3);
      EXPECT_TRUE(error.hostReason.starts_with(lead) && error.hostReason.size() > lead.size())
          << c.what << ": " << error.hostReason;
    } else {
      EXPECT_EQ(error.hostReason, c.reason) << c.what;
    }
  }
  EXPECT_FALSE(std::filesystem::exists("/dev/kolp-no-such-printer")) << "a file was made among the devices";
  EXPECT_FALSE(std::filesystem::exists("/dev/kolp-no-such-bus")) << "a directory was made among the devices";
  EXPECT_FALSE(std::filesystem::exists(dir + "lp0")) << "a device of the build's list was made";
}

// KOLP_PRINTER=$HOME/printer.out before that file exists: the printout goes into it.
TEST(PrinterMessages, AFileTheUserNamesIsMadeAndPrintedInto) {
  TempDirectory home;
  const RunError error = printThrough(choosePrinter(PrinterSettings{home / "printer.out", {}, {}, false}, {}));
  EXPECT_EQ(error.code, 0) << error.hostReason;
  EXPECT_EQ(readFile(home / "printer.out"), "AB\r\n");
}

}  // namespace
}  // namespace kolp
