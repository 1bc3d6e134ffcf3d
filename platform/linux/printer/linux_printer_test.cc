#include "platform/linux/printer/linux_printer.h"

#include <errno.h>
#include <signal.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <dirent.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <optional>
#include <string>
#include <thread>

namespace kolp {
namespace {

TEST(LinuxPrinterStatus, TurnsTheLpStatusLinesIntoThePcStatusByte) {
  struct Case {
    int lpStatus;
    std::uint8_t pcStatus;
    const char* printer;
  };
  // The rows agree with one rule: keep the upper five bits and invert 0x40 and 0x08. For example
  // 0xDF loses its low three bits and becomes 0xD8, and 0xD8 ^ 0x48 gives 0x90; with every line
  // low, 0x00 ^ 0x48 gives 0x48.
  const Case cases[] = {
      {0xD8, 0x90, "on line, paper, not busy, no acknowledge"},
      {0x58, 0x10, "busy"},
      {0x98, 0xD0, "acknowledging"},
      {0xD0, 0x98, "ERROR line low"},
      {0xF0, 0xB8, "out of paper with the ERROR line low"},
      {0xF8, 0xB0, "out of paper alone"},
      {0xC8, 0x80, "off line"},
      {0xDF, 0x90, "noise on the three unused bits"},
      {0x00, 0x48, "every line low"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pcStatusFromLpStatus(c.lpStatus), c.pcStatus) << c.printer;
  }
}

TEST(LinuxPrinterStatus, MapsTheDriversErrorsOntoStatusOrAnAbsentDevice) {
  struct Case {
    int error;
    std::uint8_t status;
    bool gone;
  };
  // In these rows an error gives either status bits or a device that is gone, not both: where gone
  // is true the status stays 0. A full device is the one row with two bits, since it counts as an
  // I/O error as well as out of paper.
  const Case cases[] = {
      {ENOSPC, statusIoError | statusOutOfPaper, false},
      {EIO, statusIoError, false},
      {ETIMEDOUT, statusTimeout, false},
      {EAGAIN, statusTimeout, false},
      {ENODEV, 0, true},
      {ENXIO, 0, true},
      {EBADF, 0, true},
      {EPIPE, 0, true},
      {ENOENT, 0, true},
      {EACCES, 0, true},
      {EBUSY, 0, true},
      {EFBIG, statusIoError, false},  // anything else counts as a device fault
  };
  for (const Case& c : cases) {
    PortAnswer answer = answerFromErrno(c.error);
    EXPECT_EQ(answer.status, c.status) << "errno " << c.error;
    EXPECT_EQ(answer.deviceGone, c.gone) << "errno " << c.error;
  }
}

// A fresh directory for the stand-in devices of one test, removed afterwards.
class LinuxPrinterDevices : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the six X characters in place, so the pattern has to be a writable array
    // and not a pointer to a literal.
    char pattern[] = "/tmp/kolp-printer-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    // Names that a test never created are in the list too; unlink just fails for them. The files
    // must go first because rmdir removes only an empty directory.
    for (const std::string& name : made_) unlink(name.c_str());
    rmdir(dir_.c_str());
  }
  // Records the name for TearDown without creating anything, so a test can also use it for a
  // device that is missing. The result is a copy and stays valid when made_ grows.
  std::string path(const std::string& name) {
    made_.push_back(dir_ + "/" + name);
    return made_.back();
  }
  std::string fifo(const std::string& name) {
    std::string p = path(name);
    EXPECT_EQ(mkfifo(p.c_str(), 0600), 0);
    return p;
  }
  // A file that cannot be opened reads as an empty string. Tests below rely on this, both for a
  // script that must not have run and for a pid file not yet written.
  static std::string contents(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::string dir_;
  std::vector<std::string> made_;
};

TEST_F(LinuxPrinterDevices, NoDeviceOfTheListMeansNoPort) {
  LinuxPrinter printer({path("lp0"), dir_});  // a missing name and a directory
  EXPECT_FALSE(printer.exists());
  EXPECT_EQ(printer.devicePath(), "");
  // Setting up without a device must do no harm; the absence is reported by the byte that follows.
  printer.initialise();
  EXPECT_TRUE(printer.sendByte('A').deviceGone);
}

TEST_F(LinuxPrinterDevices, TakesTheFirstDeviceOfTheListThatExists) {
  std::string second = path("second");
  std::string third = path("third");
  // Writing nothing still creates the file, which is enough for it to exist as a device.
  std::ofstream(second) << "";
  std::ofstream(third) << "";
  LinuxPrinter printer({path("missing"), second, third});
  EXPECT_TRUE(printer.exists());
  EXPECT_EQ(printer.devicePath(), second);
}

TEST_F(LinuxPrinterDevices, RegularFileTakesEveryByteAfterWhatItHeld) {
  std::string paper = path("paper");
  std::ofstream(paper) << "earlier\r\n";
  LinuxPrinter printer({paper});
  ASSERT_TRUE(printer.exists());
  printer.initialise();
  EXPECT_EQ(contents(paper), "earlier\r\n") << "nothing is done to the file before printing";
  for (char c : std::string("AB\r\n\x0c")) {
    PortAnswer answer = printer.sendByte(static_cast<std::uint8_t>(c));
    EXPECT_FALSE(answer.deviceGone);
    EXPECT_EQ(answer.status & (statusTimeout | statusIoError | statusOutOfPaper), 0);
  }
  // The file is read while the printer is still open and before any finishPrintout, so the bytes
  // must have reached it one by one. The form feed and line ends must arrive unchanged.
  EXPECT_EQ(contents(paper), "earlier\r\nAB\r\n\x0c");
}

TEST_F(LinuxPrinterDevices, CharacterDeviceWithoutStatusRequestCountsAsGood) {
  // /dev/null knows neither the reset nor the status request; both answers are ignored.
  LinuxPrinter printer({"/dev/null"});
  ASSERT_TRUE(printer.exists());
  printer.initialise();
  PortAnswer answer = printer.sendByte('A');
  EXPECT_FALSE(answer.deviceGone);
  EXPECT_EQ(answer.status & (statusTimeout | statusIoError | statusOutOfPaper), 0);
}

TEST_F(LinuxPrinterDevices, FifoWithAReaderPassesTheBytesOn) {
  std::string p = fifo("lp");
  LinuxPrinter printer({p});
  ASSERT_TRUE(printer.exists());
  printer.initialise();
  // Opening a FIFO for reading with O_NONBLOCK succeeds at once even when nobody has it open for
  // writing; a blocking open could hang the test here. The reader must be there before the first
  // byte, as the next test shows.
  int reader = open(p.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  // 0x29 is 0x20, 0x08 and 0x01 together. The status table above shows the first two as paper out
  // and the ERROR line; a good byte must leave all three clear.
  for (char c : std::string("OK\r\n")) EXPECT_EQ(printer.sendByte(static_cast<std::uint8_t>(c)).status & 0x29, 0);
  char got[8] = {};
  EXPECT_EQ(read(reader, got, sizeof got), 4);
  EXPECT_EQ(std::string(got, 4), "OK\r\n");
  close(reader);
}

TEST_F(LinuxPrinterDevices, FifoThatNobodyReadsIsUnavailableAtOnce) {
  LinuxPrinter printer({fifo("lp")});
  ASSERT_TRUE(printer.exists());
  printer.initialise();  // does not wait for a reader
  EXPECT_TRUE(printer.sendByte('A').deviceGone);
}

TEST_F(LinuxPrinterDevices, FifoWhoseReaderLeftIsGoneAndTheProgramLivesOn) {
  std::string p = fifo("lp");
  LinuxPrinter printer({p});
  int reader = open(p.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  EXPECT_FALSE(printer.sendByte('A').deviceGone);
  close(reader);
  EXPECT_TRUE(printer.sendByte('B').deviceGone);  // EPIPE, and no SIGPIPE ends the test run
}

TEST_F(LinuxPrinterDevices, FifoWhoseReaderStopsReadingTimesOut) {
  std::string p = fifo("lp");
  // The short limit matters for one byte only, the one that no longer fits into the pipe.
  LinuxPrinter printer({p}, std::chrono::milliseconds(30));
  int reader = open(p.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  // The kernel may round the requested size up and returns the size it set, so the loop counts to
  // that value and not to 4096. A small pipe keeps the filling short.
  long capacity = fcntl(reader, F_SETPIPE_SZ, 4096);
  ASSERT_GT(capacity, 0);
  for (long i = 0; i < capacity; ++i) ASSERT_EQ(printer.sendByte('x').status & 0x29, 0) << "byte " << i;
  // The pipe now holds exactly its capacity and the reader is open but takes nothing. This byte
  // must therefore time out, and not count as a device that is gone.
  PortAnswer answer = printer.sendByte('y');
  EXPECT_FALSE(answer.deviceGone);
  EXPECT_EQ(answer.status & (statusTimeout | statusIoError), statusTimeout);
  close(reader);
}

}  // namespace
}  // namespace kolp

namespace kolp {
namespace {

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
  };
  const std::nullopt_t unset = std::nullopt;
  // A non-empty kolpPrinter decides alone: "lp:front-desk" picks the queue even with no client
  // installed, and plain "lp" leaves the queue empty although $PRINTER says office. Without it, an
  // installed client is needed before $PRINTER and then $LPDEST count, and an empty value is
  // passed over like an unset one. A path is told from the word lp by its spelling, so "./lp" is a
  // file.
  const Case cases[] = {
      {"a path", "/tmp/paper", "office", unset, true, Kind::devices, "", {"/tmp/paper"}},
      {"lp", "lp", "office", unset, true, Kind::printQueue, "", {}},
      {"lp:QUEUE", "lp:front-desk", unset, unset, false, Kind::printQueue, "front-desk", {}},
      {"lp: with no queue", "lp:", unset, unset, true, Kind::printQueue, "", {}},
      {"a file named lp", "./lp", unset, unset, true, Kind::devices, "", {"./lp"}},
      {"empty is unset", "", unset, unset, false, Kind::devices, "", build},
      {"$PRINTER first", unset, "office", "back", true, Kind::printQueue, "office", {}},
      {"then $LPDEST", unset, "", "back", true, Kind::printQueue, "back", {}},
      // lpstat -d is asked, and the devices are what is left when it names no destination.
      {"then lpstat -d", unset, unset, unset, true, Kind::serviceDefault, "", build},
      {"no client", unset, "office", "back", false, Kind::devices, "", build},
  };
  for (const Case& c : cases) {
    PrinterChoice choice = choosePrinter(PrinterSettings{c.kolpPrinter, c.printer, c.lpDest, c.clientInstalled}, build);
    EXPECT_EQ(choice.kind, c.kind) << c.what;
    EXPECT_EQ(choice.queue, c.queue) << c.what;
    EXPECT_EQ(choice.devices, c.devices) << c.what;
  }
}

TEST(PrinterChoice, ReadsTheDefaultDestinationFromLpstat) {
  EXPECT_EQ(defaultDestinationIn("system default destination: office\n"), "office");
  // The answer need not be on the first line, and the blank after the name is dropped.
  EXPECT_EQ(defaultDestinationIn("lpstat: warning\nsystem default destination: a-b_c \n"), "a-b_c");
  EXPECT_EQ(defaultDestinationIn("no system default destination\n"), std::nullopt);
  // A line without a name gives nothing rather than an empty name, which as a queue would mean
  // that the client chooses.
  EXPECT_EQ(defaultDestinationIn("system default destination: \n"), std::nullopt);
  EXPECT_EQ(defaultDestinationIn(""), std::nullopt);
}

}  // namespace
}  // namespace kolp

namespace kolp {
namespace {

using Clock = std::chrono::steady_clock;

// A host that asks the program to end a given time after the test starts the clock.
struct EndAfter {
  explicit EndAfter(std::chrono::milliseconds delay) : at(Clock::now() + delay) {}
  // The returned function points back to this object, so the object must outlive whatever holds
  // the function. The tests declare it before the printer, or destroy the query first by scope or
  // use it only for one call.
  std::function<bool()> request() const {
    return [this] { return Clock::now() >= at; };
  }
  Clock::time_point at;
};

// Whether a process of the group still runs: one that has ended but waits to be reaped by
// init, as an orphaned child does, does not count.
bool processGroupLeft(pid_t group) {
  // If /proc cannot be opened the result is false. The tests therefore first expect true while the
  // client runs, which gives the later false its meaning.
  DIR* proc = opendir("/proc");
  bool found = false;
  while (dirent* entry = proc != nullptr ? readdir(proc) : nullptr) {
    if (entry->d_name[0] < '1' || entry->d_name[0] > '9') continue;  // not a process
    // Read by hand: a process that ends meanwhile makes the read fail (ESRCH), which the
    // stream library would throw as an exception.
    std::string stat;
    // A process may vanish between the directory listing and this open; it is then skipped, as it
    // no longer runs.
    int fd = open((std::string("/proc/") + entry->d_name + "/stat").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    char buffer[1024];
    ssize_t got = read(fd, buffer, sizeof buffer);
    close(fd);
    if (got <= 0) continue;
    stat.assign(buffer, static_cast<std::size_t>(got));
    // The line has the form "pid (name) state parent group ...", and the name may itself hold
    // blanks and parentheses. Searching from the end finds the one that closes it: "12 (a) b) S 1
    // 10" leaves " S 1 10", so the state is S and the group 10.
    std::size_t close = stat.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream fields(stat.substr(close + 1));
    std::string state;
    long parent = 0, pgrp = 0;
    fields >> state >> parent >> pgrp;
    if (pgrp == group && state != "Z") found = true;
  }
  if (proc != nullptr) closedir(proc);
  return found;
}

// The print service's client played by a small shell script named lp in a directory of its
// own, which is all of PATH but for the directories of sh and the tools it uses.
class StandInClient : public LinuxPrinterDevices {
 protected:
  // The base part runs first because path() needs its directory. The script directory stands at
  // the head of PATH, so a script there is found before an installed program of the same name.
  void SetUp() override {
    LinuxPrinterDevices::SetUp();
    const char* searched = std::getenv("PATH");
    savedPath_ = searched != nullptr ? searched : "";
    bin_ = path("bin");
    ASSERT_EQ(mkdir(bin_.c_str(), 0700), 0);
    setenv("PATH", (bin_ + ":/usr/bin:/bin").c_str(), 1);
  }
  void TearDown() override {
    setenv("PATH", savedPath_.c_str(), 1);
    // The scripts and their directory must go before the base TearDown, whose rmdir fails while
    // anything is left inside.
    unlink((bin_ + "/lp").c_str());
    unlink((bin_ + "/lpstat").c_str());
    rmdir(bin_.c_str());
    LinuxPrinterDevices::TearDown();
  }
  void client(const std::string& body, const std::string& name = "lp") {
    // The temporary stream closes the file at the end of this statement. That matters because
    // Linux refuses to execute a file that is still open for writing. A second call with the same
    // name replaces the earlier script.
    std::ofstream(bin_ + "/" + name) << "#!/bin/sh\n" << body << "\n";
    ASSERT_EQ(chmod((bin_ + "/" + name).c_str(), 0700), 0);
  }
  static PrinterChoice queue(const std::string& name) {
    return PrinterChoice{PrinterChoice::Kind::printQueue, {}, name};
  }
  std::string savedPath_;
  std::string bin_;
};

TEST_F(StandInClient, TakesThePrintoutAsOneJobThroughItsStandardInput) {
  std::string args = path("args"), job = path("job");
  // The script writes its arguments one to a line and then copies its input until end of file, so
  // it ends only once the printer has closed the pipe.
  client("printf '%s\\n' \"$@\" > " + args + "; cat > " + job);
  LinuxPrinter printer(queue("front-desk"));
  ASSERT_TRUE(printer.exists());
  printer.initialise();
  std::string printout;
  // The values run from 1 to 251 and start again, so there is no zero byte. A period of 251 does
  // not divide the usual power-of-two buffer sizes, so a lost or repeated block would shift the
  // pattern and show up in the comparison.
  for (int i = 0; i < 20000; ++i) printout.push_back(static_cast<char>(i % 251 + 1));
  printout += "\x0c\r\n";
  for (char c : printout) ASSERT_EQ(printer.sendByte(static_cast<std::uint8_t>(c)).status & 0x29, 0);
  PortAnswer answer = printer.finishPrintout();
  EXPECT_FALSE(answer.deviceGone);
  EXPECT_EQ(answer.status & 0x29, 0);
  EXPECT_EQ(contents(job), printout);
  EXPECT_EQ(contents(args), "-s\n-t\nCATALOG\n-d\nfront-desk\n");
  EXPECT_EQ(printer.hostReport(), std::nullopt);
}

TEST_F(StandInClient, DefaultDestinationIsLeftToTheClient) {
  std::string args = path("args");
  client("printf '%s\\n' \"$@\" > " + args + "; cat > /dev/null");
  LinuxPrinter printer(queue(""));
  EXPECT_EQ(printer.sendByte('A').status & 0x29, 0);
  EXPECT_EQ(printer.finishPrintout().status & 0x29, 0);
  // With an empty queue name the -d option must be left out altogether, not passed with an empty
  // value.
  EXPECT_EQ(contents(args), "-s\n-t\nCATALOG\n");
}

TEST_F(StandInClient, ClientRefusingTheJobIsADeviceFaultWithItsOwnMessage) {
  client("echo 'lp: Error - The printer or class does not exist.' >&2; exit 1");
  // 100 bytes fit into the pipe, so the refusal may show only at the end. 200000 exceed the usual
  // 65536-byte pipe of Linux, and as the script reads nothing, the fault must show while bytes are
  // still being sent.
  for (int size : {100, 200000}) {  // taken whole before the end, or met while printing
    LinuxPrinter printer(queue("nosuch"));
    PortAnswer answer{};
    int sent = 0;
    while (sent < size && (answer.status & 0x29) == 0 && !answer.deviceGone) {
      answer = printer.sendByte('x');
      ++sent;
    }
    // The printout is finished only when every byte was accepted; otherwise the answer already
    // holds the fault to be checked.
    if (sent == size && (answer.status & 0x29) == 0) answer = printer.finishPrintout();
    EXPECT_FALSE(answer.deviceGone) << size;
    EXPECT_EQ(answer.status & (statusIoError | statusOutOfPaper), statusIoError) << size;
    EXPECT_EQ(printer.hostReport(), "lp -d nosuch: lp: Error - The printer or class does not exist.")
        << size;
  }
}

TEST_F(StandInClient, MissingClientIsAPrinterGone) {
  setenv("PATH", bin_.c_str(), 1);  // which holds no lp
  LinuxPrinter printer(queue("office"));
  // Choosing a queue counts as having a printer even without the client; the failure appears when
  // the first byte has to start it.
  EXPECT_TRUE(printer.exists());
  EXPECT_TRUE(printer.sendByte('A').deviceGone);
  EXPECT_EQ(printer.hostReport(), "lp -d office: No such file or directory");
}

TEST_F(StandInClient, ClientKilledWhilePrintingIsAPrinterGone) {
  // The shell kills itself, so there is a signal but no exit status. ClientProcess keeps no status
  // in that case, which sets this apart from the refusal above, where the client exits with 1.
  client("kill -KILL $$");
  LinuxPrinter printer(queue("office"));
  PortAnswer answer{};
  for (int i = 0; i < 200000 && !answer.deviceGone; ++i) answer = printer.sendByte('x');
  EXPECT_TRUE(answer.deviceGone);
}

TEST_F(StandInClient, EndRequestWhileTheClientDoesNotReadEndsTheWaitAndLeavesNoProcess) {
  std::string pidFile = path("pid");
  // ClientProcess::start puts the client into a new process group that it leads, so the shell's
  // own pid written here is also the group's number, and it covers the sleep as well.
  client("echo $$ > " + pidFile + "; sleep 60");
  pid_t group = 0;
  Clock::time_point requested;
  {
    EndAfter end(std::chrono::milliseconds(300));
    LinuxPrinter printer(queue("office"), end.request());
    PortAnswer answer{};
    // The script never reads, so the pipe fills up and a byte then has to wait. The bound only
    // keeps the test from running for ever, and lies far above the usual pipe capacity.
    for (int i = 0; i < 1000000 && !answer.endRequested; ++i) {
      answer = printer.sendByte('x');
      // Waiting for a slow client must not turn into a timeout or any other fault before the
      // request comes.
      ASSERT_EQ(answer.status & 0x29, 0);
      ASSERT_FALSE(answer.deviceGone);
    }
    EXPECT_TRUE(answer.endRequested);
    EXPECT_LT(Clock::now() - end.at, std::chrono::milliseconds(150)) << "the wait went on";
    group = std::stoi(contents(pidFile));
    EXPECT_TRUE(processGroupLeft(group));
    // Taken just before the scope closes, so that the check below measures the printer's
    // destructor.
    requested = Clock::now();
  }
  EXPECT_FALSE(processGroupLeft(group)) << "the client or its child is still there";
  // Five seconds leave room for the 2 s and 1 s that ClientProcess::end() may wait before it
  // kills, yet are far less than the script's sleep of 60 s.
  EXPECT_LT(Clock::now() - requested, std::chrono::seconds(5));
}

// The default destination is not waited for at the start (the presence test and the set-up),
// only when the first byte is printed; then it is the queue the service names, or else the
// first device of the list, and without one the printer is gone as an absent one would be.
TEST_F(StandInClient, TheServicesDefaultDestinationIsSettledWhenPrintingStarts) {
  std::string args = path("args"), job = path("job"), paper = path("paper");
  client("printf '%s\\n' \"$@\" > " + args + "; cat > " + job);
  struct Case {
    const char* what;
    std::optional<std::string> destination;
    std::vector<std::string> devices;
    std::string jobArgs, onPaper;
    bool gone;
  };
  const Case cases[] = {
      {"a destination", "hall", {paper}, "-s\n-t\nCATALOG\n-d\nhall\n", "", false},
      {"none: the device", std::nullopt, {path("missing"), paper}, "", "AB\x0c", false},
      {"none and no device", std::nullopt, {path("missing")}, "", "", true},
  };
  for (const Case& c : cases) {
    // Each case starts with an empty paper file that exists and without the output of the case
    // before. Where the client must not run, the missing files read as empty, which is what the
    // row expects.
    std::ofstream(paper, std::ios::trunc).close();
    unlink(args.c_str());
    unlink(job.c_str());
    int asked = 0;
    LinuxPrinter printer(PrinterChoice{PrinterChoice::Kind::serviceDefault, c.devices, {}}, {},
                         [&](const std::function<bool()>&) {
                           ++asked;
                           return c.destination;
                         });
    // This holds even for the row that ends with no printer, because the destination is not known
    // yet.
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
      EXPECT_EQ(printer.finishPrintout().status & 0x29, 0) << c.what;
    }
    // Three bytes and the end of the printout must share one question; the answer is kept after
    // the first byte.
    EXPECT_EQ(asked, 1) << c.what;
    EXPECT_EQ(contents(args), c.jobArgs) << c.what;
    EXPECT_EQ(contents(paper), c.onPaper) << c.what;
  }
}

// The query gives no destination and the only device is missing, which by itself would make the
// printer gone. Expecting endRequested shows that the request is looked at after the query returns
// and takes precedence.
TEST_F(StandInClient, AnEndRequestWhileTheDefaultDestinationIsAwaitedEndsThePrintout) {
  bool end = false;
  LinuxPrinter printer(PrinterChoice{PrinterChoice::Kind::serviceDefault, {path("missing")}, {}},
                       [&end] { return end; }, [&end](const std::function<bool()>&) {
                         end = true;  // the request comes while the answer is awaited
                         return std::optional<std::string>();
                       });
  EXPECT_TRUE(printer.sendByte('A').endRequested);
}

// lpstat played by a script on PATH: the question is put at once, the answer read later.
TEST_F(StandInClient, TheDefaultDestinationQueryAsksLpstatWithoutWaitingForIt) {
  struct Case {
    const char* what;
    std::string lpstat;
    std::optional<std::string> answer;
  };
  // The first script answers only if LC_ALL is C and its first argument is -d, so getting "hall"
  // proves both; the fixed locale matters because the answer is recognised by its English words.
  // The last row prints a usable line but exits with 1, and that must void it.
  const Case cases[] = {
      {"a destination, slowly",
       "sleep 1; [ \"$LC_ALL\" = C ] && [ \"$1\" = -d ] && echo 'system default destination: hall'", "hall"},
      {"none", "echo 'no system default destination'", std::nullopt},
      {"a failing lpstat", "echo 'system default destination: hall'; exit 1", std::nullopt},
  };
  for (const Case& c : cases) {
    client(c.lpstat, "lpstat");
    Clock::time_point start = Clock::now();
    DefaultDestinationQuery query;
    // The first script sleeps for a second, so a constructor that waited for it would exceed this
    // limit.
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(500)) << c.what << ": the question waited";
    EXPECT_EQ(query.answer({}), c.answer) << c.what;
    EXPECT_EQ(query.answer({}), c.answer) << c.what << ": asked once, answered again";
  }
  unlink((bin_ + "/lpstat").c_str());
  EXPECT_EQ(DefaultDestinationQuery().answer({}), std::nullopt) << "no lpstat at all";
}

TEST_F(StandInClient, AQueryNoLongerWantedLeavesNoProcessAndItsWaitCanBeStopped) {
  std::string pidFile = path("pid");
  client("echo $$ > " + pidFile + "; sleep 60", "lpstat");
  pid_t group = 0;
  Clock::time_point gone;
  {
    DefaultDestinationQuery query;
    EndAfter end(std::chrono::milliseconds(200));
    // A stopped wait gives the same empty result as a missing destination, so a caller has to look
    // at its own stop request to tell them apart.
    EXPECT_EQ(query.answer(end.request()), std::nullopt);
    EXPECT_LT(Clock::now() - end.at, std::chrono::milliseconds(150)) << "the wait went on";
    // The wait above may stop before the script has written its pid. Up to 100 pauses of 10 ms
    // give it about a second, since stoi throws on an empty string.
    for (int i = 0; i < 100 && contents(pidFile).empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    group = std::stoi(contents(pidFile));
    EXPECT_TRUE(processGroupLeft(group)) << "a stopped wait must leave lpstat at its work";
    gone = Clock::now();
  }
  EXPECT_FALSE(processGroupLeft(group)) << "lpstat is still there";
  // The sleeping script does not end when its input closes, so a gentle end would use up the 2 s
  // of grace. Half a second therefore demands that an unwanted query is killed at once.
  EXPECT_LT(Clock::now() - gone, std::chrono::milliseconds(500));
}

TEST_F(LinuxPrinterDevices, EndRequestWhileAFifoTakesNoByteEndsTheWaitAtOnce) {
  std::string p = fifo("lp");
  EndAfter end(std::chrono::milliseconds(300));
  LinuxPrinter printer(PrinterChoice{PrinterChoice::Kind::devices, {p}, {}}, end.request());
  // The reader stays open but never reads: closing it would make the device gone instead of full.
  int reader = open(p.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  PortAnswer answer{};
  for (int i = 0; i < 1000000 && !answer.endRequested; ++i) {
    answer = printer.sendByte('x');
    ASSERT_EQ(answer.status & 0x29, 0);
  }
  EXPECT_TRUE(answer.endRequested);
  // The wait may notice the request a little late, but a byte stuck in a full FIFO must not hold
  // it up for longer than this.
  EXPECT_LT(Clock::now() - end.at, std::chrono::milliseconds(150));
  EXPECT_EQ(printer.finishPrintout().status & 0x29, 0) << "a device has nothing left to do";
  close(reader);
}

}  // namespace
}  // namespace kolp
