/*
 * Checks the printer port from pure functions up to real processes. The status, errno and
 * printer-choice tests are tables that touch no device. The device tests send bytes to files,
 * FIFOs and /dev/null, using a temporary directory that the fixture creates and empties. The
 * client tests build on that fixture and put a shell script named lp first in PATH, so a printout
 * goes through a real child process. In the checks, status & 0x29 tests 0x20 (out of paper), 0x08
 * (I/O error) and bit 0 together; a good 0x90 gives 0.
 */
#include "platform/linux/linux_printer.h"

#include <errno.h>
#include <signal.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <dirent.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace kolp {
namespace {

// The conversion flips ERROR and ACK (0x48 together) and then drops the low three bits. For
// example 0xD8 ^ 0x48 = 0x90, while 0xDF ^ 0x48 = 0x97, which the mask 0xF8 also brings to 0x90.
TEST(LinuxPrinterStatus, TurnsTheLpStatusLinesIntoThePcStatusByte) {
  struct Case {
    int lpStatus;
    std::uint8_t pcStatus;
    const char* printer;
  };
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
  // Rows for a device that is gone expect status 0, because deviceGone alone carries that failure;
  // the other rows expect status bits and a device still present.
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
    // mkdtemp writes the final name over the X's, so this has to be a writable array, and dir_ is
    // copied from it only afterwards.
    char pattern[] = "/tmp/kolp-printer-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  // Results are ignored because a test may register a name it never creates. rmdir removes only an
  // empty directory, so whatever a test makes here has to be registered through path() or deleted
  // by the test's own fixture.
  void TearDown() override {
    for (const std::string& name : made_) unlink(name.c_str());
    rmdir(dir_.c_str());
  }
  // Creates nothing: it builds the full name and records it for TearDown. The result is a copy, so
  // it stays valid when made_ grows.
  std::string path(const std::string& name) {
    made_.push_back(dir_ + "/" + name);
    return made_.back();
  }
  std::string fifo(const std::string& name) {
    std::string p = path(name);
    // EXPECT rather than ASSERT, since gtest's fatal assertions can only return from functions
    // whose result is void.
    EXPECT_EQ(mkfifo(p.c_str(), 0600), 0);
    return p;
  }
  // A file that cannot be opened reads as an empty string, the same as an empty file.
  static std::string contents(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::string dir_;
  std::vector<std::string> made_;
};

// Neither entry is a character device, regular file or FIFO, so no kind is chosen and sendByte
// answers "gone" without trying an open.
TEST_F(LinuxPrinterDevices, NoDeviceOfTheListMeansNoPort) {
  LinuxPrinter printer({path("lp0"), dir_});  // a missing name and a directory
  EXPECT_FALSE(printer.exists());
  EXPECT_EQ(printer.devicePath(), "");
  printer.initialise();
  EXPECT_TRUE(printer.sendByte('A').deviceGone);
}

TEST_F(LinuxPrinterDevices, TakesTheFirstDeviceOfTheListThatExists) {
  std::string second = path("second");
  std::string third = path("third");
  // Inserting an empty string still creates the file, which is what the search through the list
  // looks for.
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
  // The file can be compared while the printer still has it open, because each byte goes out by
  // its own unbuffered write.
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
  // Opened without blocking, since a blocking open would wait for a writer and the only writer is
  // this same thread, which opens the FIFO at its first byte.
  int reader = open(p.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  for (char c : std::string("OK\r\n")) EXPECT_EQ(printer.sendByte(static_cast<std::uint8_t>(c)).status & 0x29, 0);
  char got[8] = {};
  // The buffer is larger than the four bytes sent, so a surplus byte would show up in the count.
  EXPECT_EQ(read(reader, got, sizeof got), 4);
  EXPECT_EQ(std::string(got, 4), "OK\r\n");
  close(reader);
}

// A non-blocking open for writing fails with ENXIO when a FIFO has no reader, and that errno maps
// to a device that is gone.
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
  // This byte has to go through while the reader is there: it opens the FIFO, so the next failure
  // comes from the write and not from the open.
  EXPECT_FALSE(printer.sendByte('A').deviceGone);
  close(reader);
  EXPECT_TRUE(printer.sendByte('B').deviceGone);  // EPIPE, and no SIGPIPE ends the test run
}

TEST_F(LinuxPrinterDevices, FifoWhoseReaderStopsReadingTimesOut) {
  std::string p = fifo("lp");
  LinuxPrinter printer({p}, std::chrono::milliseconds(30));
  int reader = open(p.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  // The kernel may round the size up and returns what it really set, so the loop below uses that
  // value. With 4096, bytes 1 to 4096 fit and byte 4097 waits out the 30 ms.
  long capacity = fcntl(reader, F_SETPIPE_SZ, 4096);
  ASSERT_GT(capacity, 0);
  for (long i = 0; i < capacity; ++i) ASSERT_EQ(printer.sendByte('x').status & 0x29, 0) << "byte " << i;
  PortAnswer answer = printer.sendByte('y');
  EXPECT_FALSE(answer.deviceGone);
  EXPECT_EQ(answer.status & (statusTimeout | statusIoError), statusTimeout);
  close(reader);
}

}  // namespace
}  // namespace kolp

namespace kolp {
namespace {

// An explicit lp or lp:QUEUE holds even without an installed client, and a bare lp leaves the
// queue empty although $PRINTER names one. The environment and lpstat count only when the first
// setting is unset or empty and the client is installed.
TEST(PrinterChoice, FollowsKolpPrinterThenTheDefaultDestinationThenTheBuildsDevices) {
  const std::vector<std::string> build{"/dev/lp0", "/dev/usb/lp0"};
  using Kind = PrinterChoice::Kind;
  struct Case {
    const char* what;
    std::optional<std::string> kolpPrinter, printer, lpDest, lpstat;
    bool clientInstalled;
    Kind kind;
    std::string queue;
    std::vector<std::string> devices;
  };
  const std::nullopt_t unset = std::nullopt;
  const Case cases[] = {
      {"a path", "/tmp/paper", "office", unset, "hall", true, Kind::devices, "", {"/tmp/paper"}},
      {"lp", "lp", "office", unset, "hall", true, Kind::printQueue, "", {}},
      {"lp:QUEUE", "lp:front-desk", unset, unset, unset, false, Kind::printQueue, "front-desk", {}},
      {"lp: with no queue", "lp:", unset, unset, unset, true, Kind::printQueue, "", {}},
      {"a file named lp", "./lp", unset, unset, unset, true, Kind::devices, "", {"./lp"}},
      {"empty is unset", "", unset, unset, unset, false, Kind::devices, "", build},
      {"$PRINTER first", unset, "office", "back", "hall", true, Kind::printQueue, "office", {}},
      {"then $LPDEST", unset, "", "back", "hall", true, Kind::printQueue, "back", {}},
      {"then lpstat -d", unset, unset, unset, "hall", true, Kind::printQueue, "hall", {}},
      {"no default", unset, unset, unset, unset, true, Kind::devices, "", build},
      {"no client", unset, "office", "back", "hall", false, Kind::devices, "", build},
  };
  for (const Case& c : cases) {
    int asked = 0;
    // The lpstat answer is passed as a callback so that the test can count how often it is asked
    // for.
    PrinterSettings settings{c.kolpPrinter, c.printer, c.lpDest, c.clientInstalled, [&] {
                               ++asked;
                               return c.lpstat;
                             }};
    PrinterChoice choice = choosePrinter(settings, build);
    EXPECT_EQ(choice.kind, c.kind) << c.what;
    EXPECT_EQ(choice.queue, c.queue) << c.what;
    EXPECT_EQ(choice.devices, c.devices) << c.what;
    // Worked out from the inputs alone: the "no default" row expects one call although it yields
    // nothing, and the "no client" row expects none.
    bool lpstatNeeded = c.clientInstalled && (!c.kolpPrinter || c.kolpPrinter->empty()) &&
                        (!c.printer || c.printer->empty()) && (!c.lpDest || c.lpDest->empty());
    EXPECT_EQ(asked, lpstatNeeded ? 1 : 0) << c.what << ": lpstat is asked only when needed";
  }
}

// The destination is found on a later line too and loses its trailing blank; a line with the label
// but no name counts as no default.
TEST(PrinterChoice, ReadsTheDefaultDestinationFromLpstat) {
  EXPECT_EQ(defaultDestinationIn("system default destination: office\n"), "office");
  EXPECT_EQ(defaultDestinationIn("lpstat: warning\nsystem default destination: a-b_c \n"), "a-b_c");
  EXPECT_EQ(defaultDestinationIn("no system default destination\n"), std::nullopt);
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
  // The callable keeps a pointer to this object, so the object must outlive the printer using it;
  // the tests declare it before the printer for that reason.
  std::function<bool()> request() const {
    return [this] { return Clock::now() >= at; };
  }
  Clock::time_point at;
};

// Whether a process of the group still runs: one that has ended but waits to be reaped by
// init, as an orphaned child does, does not count.
bool processGroupLeft(pid_t group) {
  DIR* proc = opendir("/proc");
  bool found = false;
  while (dirent* entry = proc != nullptr ? readdir(proc) : nullptr) {
    if (entry->d_name[0] < '1' || entry->d_name[0] > '9') continue;  // not a process
    std::ifstream in(std::string("/proc/") + entry->d_name + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), {});
    // The command name stands in parentheses and may itself hold blanks or parentheses, so the
    // fields are counted from the last closing one: state, parent, process group.
    std::size_t close = stat.rfind(')');
    // A process that ended after readdir listed it leaves nothing to read and is skipped here.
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
  void SetUp() override {
    // Must come first, as path() below needs the directory it creates.
    LinuxPrinterDevices::SetUp();
    const char* searched = std::getenv("PATH");
    // Copied before setenv, which may invalidate the pointer getenv returned.
    savedPath_ = searched != nullptr ? searched : "";
    bin_ = path("bin");
    ASSERT_EQ(mkdir(bin_.c_str(), 0700), 0);
    setenv("PATH", (bin_ + ":/usr/bin:/bin").c_str(), 1);
  }
  void TearDown() override {
    setenv("PATH", savedPath_.c_str(), 1);
    // The script and its directory go before the base TearDown, whose rmdir needs an empty
    // directory.
    unlink((bin_ + "/lp").c_str());
    rmdir(bin_.c_str());
    LinuxPrinterDevices::TearDown();
  }
  void client(const std::string& body) {
    // The temporary stream closes at the end of the statement, so the script is complete and no
    // longer open for writing when it is run; Linux refuses to execute a file that is open for
    // writing.
    std::ofstream(bin_ + "/lp") << "#!/bin/sh\n" << body << "\n";
    ASSERT_EQ(chmod((bin_ + "/lp").c_str(), 0700), 0);
  }
  // An empty name stands for the client's default destination.
  static PrinterChoice queue(const std::string& name) {
    return PrinterChoice{PrinterChoice::Kind::printQueue, {}, name};
  }
  std::string savedPath_;
  std::string bin_;
};

TEST_F(StandInClient, TakesThePrintoutAsOneJobThroughItsStandardInput) {
  std::string args = path("args"), job = path("job");
  client("printf '%s\\n' \"$@\" > " + args + "; cat > " + job);
  LinuxPrinter printer(queue("front-desk"));
  ASSERT_TRUE(printer.exists());
  printer.initialise();
  std::string printout;
  // The values run from 1 to 251 and repeat with a period that divides no power of two, so a lost
  // or doubled buffer block would shift the pattern and be noticed.
  for (int i = 0; i < 20000; ++i) printout.push_back(static_cast<char>(i % 251 + 1));
  printout += "\x0c\r\n";
  for (char c : printout) ASSERT_EQ(printer.sendByte(static_cast<std::uint8_t>(c)).status & 0x29, 0);
  // Ends the job; the files the script writes are compared only after this.
  PortAnswer answer = printer.finishPrintout();
  EXPECT_FALSE(answer.deviceGone);
  EXPECT_EQ(answer.status & 0x29, 0);
  EXPECT_EQ(contents(job), printout);
  EXPECT_EQ(contents(args), "-s\n-t\nCATALOG\n-d\nfront-desk\n");
  EXPECT_EQ(printer.hostReport(), std::nullopt);
}

TEST_F(StandInClient, DefaultDestinationIsLeftToTheClient) {
  std::string args = path("args");
  // Reading the input to its end keeps the client from leaving while the byte is still unread.
  client("printf '%s\\n' \"$@\" > " + args + "; cat > /dev/null");
  LinuxPrinter printer(queue(""));
  EXPECT_EQ(printer.sendByte('A').status & 0x29, 0);
  EXPECT_EQ(printer.finishPrintout().status & 0x29, 0);
  EXPECT_EQ(contents(args), "-s\n-t\nCATALOG\n");
}

TEST_F(StandInClient, ClientRefusingTheJobIsADeviceFaultWithItsOwnMessage) {
  client("echo 'lp: Error - The printer or class does not exist.' >&2; exit 1");
  // The script never reads its input. 100 bytes fit in a pipe, so the refusal may appear only at
  // the end, whereas 200000 exceed the usual 65536 and must run into it.
  for (int size : {100, 200000}) {  // taken whole before the end, or met while printing
    LinuxPrinter printer(queue("nosuch"));
    PortAnswer answer{};
    int sent = 0;
    while (sent < size && (answer.status & 0x29) == 0 && !answer.deviceGone) {
      answer = printer.sendByte('x');
      ++sent;
    }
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
  // Choosing a queue is enough for the port to exist; that the program cannot be run shows at the
  // first byte.
  EXPECT_TRUE(printer.exists());
  EXPECT_TRUE(printer.sendByte('A').deviceGone);
  EXPECT_EQ(printer.hostReport(), "lp -d office: No such file or directory");
}

TEST_F(StandInClient, ClientKilledWhilePrintingIsAPrinterGone) {
  // Death by a signal has to count as a device gone, unlike the exit status 1 above, which is an
  // I/O error.
  client("kill -KILL $$");
  LinuxPrinter printer(queue("office"));
  PortAnswer answer{};
  for (int i = 0; i < 200000 && !answer.deviceGone; ++i) answer = printer.sendByte('x');
  EXPECT_TRUE(answer.deviceGone);
}

TEST_F(StandInClient, EndRequestWhileTheClientDoesNotReadEndsTheWaitAndLeavesNoProcess) {
  std::string pidFile = path("pid");
  // $$ is the script's own process id, used below as the group id, so the client has to lead its
  // own process group; sleep, its child, belongs to that group too.
  client("echo $$ > " + pidFile + "; sleep 60");
  pid_t group = 0;
  Clock::time_point requested;
  {
    EndAfter end(std::chrono::milliseconds(300));
    LinuxPrinter printer(queue("office"), end.request());
    PortAnswer answer{};
    for (int i = 0; i < 1000000 && !answer.endRequested; ++i) {
      answer = printer.sendByte('x');
      ASSERT_EQ(answer.status & 0x29, 0);
      ASSERT_FALSE(answer.deviceGone);
    }
    EXPECT_TRUE(answer.endRequested);
    EXPECT_LT(Clock::now() - end.at, std::chrono::milliseconds(150)) << "the wait went on";
    group = std::stoi(contents(pidFile));
    // Shows that the search does find the running group, so that its absence later means
    // something.
    EXPECT_TRUE(processGroupLeft(group));
    requested = Clock::now();
  }
  EXPECT_FALSE(processGroupLeft(group)) << "the client or its child is still there";
  // Far below the script's 60 seconds of sleep, so the client must have been stopped and not
  // waited for.
  EXPECT_LT(Clock::now() - requested, std::chrono::seconds(5));
}

TEST_F(LinuxPrinterDevices, EndRequestWhileAFifoTakesNoByteEndsTheWaitAtOnce) {
  std::string p = fifo("lp");
  EndAfter end(std::chrono::milliseconds(300));
  LinuxPrinter printer(PrinterChoice{PrinterChoice::Kind::devices, {p}, {}}, end.request());
  int reader = open(p.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  PortAnswer answer{};
  for (int i = 0; i < 1000000 && !answer.endRequested; ++i) {
    answer = printer.sendByte('x');
    // Also rules out a time-out as the reason the wait ended.
    ASSERT_EQ(answer.status & 0x29, 0);
  }
  EXPECT_TRUE(answer.endRequested);
  EXPECT_LT(Clock::now() - end.at, std::chrono::milliseconds(150));
  EXPECT_EQ(printer.finishPrintout().status & 0x29, 0) << "a device has nothing left to do";
  close(reader);
}

}  // namespace
}  // namespace kolp
