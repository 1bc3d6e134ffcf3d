#include "platform/linux/linux_printer.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace kolp {
namespace {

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
    char pattern[] = "/tmp/kolp-printer-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    for (const std::string& name : made_) unlink(name.c_str());
    rmdir(dir_.c_str());
  }
  std::string path(const std::string& name) {
    made_.push_back(dir_ + "/" + name);
    return made_.back();
  }
  std::string fifo(const std::string& name) {
    std::string p = path(name);
    EXPECT_EQ(mkfifo(p.c_str(), 0600), 0);
    return p;
  }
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
  printer.initialise();
  EXPECT_TRUE(printer.sendByte('A').deviceGone);
}

TEST_F(LinuxPrinterDevices, TakesTheFirstDeviceOfTheListThatExists) {
  std::string second = path("second");
  std::string third = path("third");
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
  int reader = open(p.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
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
  LinuxPrinter printer({p}, std::chrono::milliseconds(30));
  int reader = open(p.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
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
