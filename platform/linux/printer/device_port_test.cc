#include "platform/linux/printer/device_port.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

#include "testing/temp_directory.h"

namespace kolp {
namespace {

using Clock = std::chrono::steady_clock;

TEST(LinuxPrinterStatus, TurnsTheLpStatusLinesIntoThePcStatusByte) {
  struct Case {
    int lpStatus;
    std::uint8_t pcStatus;
    const char* printer;
  };
  // The expected bytes follow from flipping 0x08 and 0x40, which the port carries active low, and
  // clearing the three low bits. For example 0xF0 with 0x48 flipped is 0xB8, and 0xDF becomes
  // 0x97, then 0x90 once the low bits go.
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
  // An absent device is paired with status 0 and a present one with at least one error bit, so a
  // caller can tell the two apart from either field. ENOSPC sets two bits because running out of
  // paper is also reported as an I/O error.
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
class DevicePortTest : public ::testing::Test {
 protected:
  // Only builds the name; nothing is created, so a test can use it for a device that must be
  // missing.
  std::string path(const std::string& name) const { return dir_ / name; }
  std::string fifo(const std::string& name) const {
    std::string p = path(name);
    // EXPECT rather than ASSERT, because a fatal assertion returns without a value and so compiles
    // only in a void function.
    EXPECT_EQ(mkfifo(p.c_str(), 0600), 0);
    return p;
  }
  // The build's kind of list: the first device there stands for LPT1.
  static DeviceList listOf(std::vector<std::string> paths) { return DeviceList{std::move(paths), false, "none"}; }
  // The one path the user named.
  static DeviceList named(const std::string& path) { return DeviceList{{path}, true, {}}; }
  // Looks at the three error bits alone: a status such as 0x90, with not busy and selected set,
  // still counts as good.
  static bool good(const PortAnswer& answer) {
    return !answer.deviceGone && !answer.endRequested &&
           (answer.status & (statusTimeout | statusIoError | statusOutOfPaper)) == 0;
  }
  // GoogleTest builds a new fixture for each test, so names like "lp" can be used again without
  // meeting a leftover.
  TempDirectory dir_{"kolp-printer"};
};

TEST_F(DevicePortTest, NoDeviceOfTheListMeansNoPort) {
  DevicePort printer(listOf({path("lp0"), dir_.str()}), {});  // a missing name and a directory
  EXPECT_FALSE(printer.exists());
  EXPECT_EQ(printer.devicePath(), "");
  // Must be harmless with no device behind the port; the failure shows only at the first byte.
  printer.initialise();
  EXPECT_TRUE(printer.sendByte('A').deviceGone);
  // The text is the one listOf() put into the list, handed back unchanged.
  EXPECT_EQ(printer.failureReason(), "none");
  EXPECT_FALSE(std::filesystem::exists(path("lp0"))) << "a device of the build's list is never made";
}

TEST_F(DevicePortTest, TakesTheFirstDeviceOfTheListThatExists) {
  std::string second = path("second");
  std::string third = path("third");
  writeFile(second, "");
  writeFile(third, "");
  // The missing name comes first to show that it is passed over, and the third file is there to
  // show that the search stops at the first match.
  DevicePort printer(listOf({path("missing"), second, third}), {});
  EXPECT_TRUE(printer.exists());
  EXPECT_EQ(printer.devicePath(), second);
}

TEST_F(DevicePortTest, RegularFileTakesEveryByteAfterWhatItHeld) {
  std::string paper = path("paper");
  writeFile(paper, "earlier\r\n");
  DevicePort printer(listOf({paper}), {});
  ASSERT_TRUE(printer.exists());
  printer.initialise();
  EXPECT_EQ(readFile(paper), "earlier\r\n") << "nothing is done to the file before printing";
  for (char c : std::string("AB\r\n\x0c")) EXPECT_TRUE(good(printer.sendByte(static_cast<std::uint8_t>(c))));
  EXPECT_TRUE(good(printer.finishPrintout()));
  EXPECT_EQ(readFile(paper), "earlier\r\nAB\r\n\x0c");
}

// A path the user named in a directory that exists is a file to print into: made at the
// first byte, with the mode a new file gets, never through a link planted meanwhile.
TEST_F(DevicePortTest, MissingFileTheUserNamedIsMadeWhenPrintingStarts) {
  std::string paper = path("printer.out");
  DevicePort printer(named(paper), {});
  EXPECT_TRUE(printer.exists());
  printer.initialise();
  EXPECT_FALSE(std::filesystem::exists(paper)) << "a run that does not print makes no file";
  // The mask is fixed so that the mode checked below does not depend on the shell that runs the
  // tests: 0666 less 022 is 0644. It belongs to the whole process, so it is put back before any
  // assertion can leave the test.
  const mode_t mask = umask(022);
  for (char c : std::string("AB\r\n")) EXPECT_TRUE(good(printer.sendByte(static_cast<std::uint8_t>(c))));
  umask(mask);
  EXPECT_EQ(readFile(paper), "AB\r\n");
  struct stat info {};
  // lstat, unlike stat, would report a link itself and not the file it points to.
  ASSERT_EQ(lstat(paper.c_str(), &info), 0);
  EXPECT_TRUE(S_ISREG(info.st_mode));
  EXPECT_EQ(info.st_mode & 07777, 0644u);
}

TEST_F(DevicePortTest, LinkPlantedWhereTheFileIsToBeMadeIsNotFollowed) {
  std::string paper = path("printer.out");
  std::string target = path("elsewhere");
  DevicePort printer(named(paper), {});
  ASSERT_TRUE(printer.exists());  // the name is free at the start
  // The link dangles, since nothing exists at its target. Opening through it with O_CREAT would
  // create the target, which is what the check further down looks for.
  ASSERT_EQ(symlink(target.c_str(), paper.c_str()), 0);
  PortAnswer answer = printer.sendByte('A');
  EXPECT_TRUE(answer.deviceGone);
  EXPECT_FALSE(std::filesystem::exists(target)) << "the link was followed";
  EXPECT_EQ(printer.failureReason(), "printer " + paper + ": cannot create it: a symbolic link stands in its place");
}

// KOLP_PRINTER that leads to the catalog being printed, under its own name, through a link,
// by another name of it, or as a name that did not exist when the printer was chosen: the
// printout would go after the catalog's own end. It is refused before the first byte, and
// the catalog stays as it was. Told of the catalog printed: a second name of a catalog
// that has been replaced since is another file, and is printed into.
TEST_F(DevicePortTest, ThePrintedCatalogIsNoPrinterByWhateverPathItIsNamed) {
  const std::string catalog = path("CATALOG");
  const std::string whole = "MEMO    .TXT:a memo\r\n" + std::string(106, '\x1a');
  struct Case {
    const char* what;
    std::string printer;
    std::function<void()> make;  // makes the printer's path, if it is not the catalog's own
    bool madeAfterTheStart;
  };
  const Case cases[] = {
      {"its own name", catalog, {}, false},
      {"a link to it", path("link"), [&] { std::filesystem::create_symlink("CATALOG", path("link")); }, false},
      {"a second name of it", path("hard"), [&] { std::filesystem::create_hard_link(catalog, path("hard")); },
       false},
      {"made since the start", path("later"), [&] { std::filesystem::create_hard_link(catalog, path("later")); },
       true},
  };
  for (const Case& c : cases) {
    writeFile(catalog, whole);
    DeviceList devices = named(c.printer);
    devices.printedFrom = catalog;
    if (c.make && !c.madeAfterTheStart) c.make();
    DevicePort printer(devices, {});
    ASSERT_TRUE(printer.exists()) << c.what;
    printer.initialise();
    if (c.make && c.madeAfterTheStart) c.make();
    EXPECT_TRUE(printer.sendByte('A').deviceGone) << c.what;
    EXPECT_EQ(printer.failureReason(), "printer " + c.printer + ": it is " + catalog +
                                           " itself, the file being printed; set KOLP_PRINTER to a device, a file, "
                                           "lp or lp:QUEUE")
        << c.what;
    EXPECT_EQ(readFile(catalog), whole) << c.what;
    std::filesystem::remove(path("link"));
    std::filesystem::remove(path("hard"));
    std::filesystem::remove(path("later"));
  }
  // The second name of an earlier catalog, which the new one has replaced under the name.
  writeFile(catalog, "the earlier catalog");
  std::filesystem::create_hard_link(catalog, path("earlier"));
  DeviceList devices = named(path("earlier"));
  devices.printedFrom = catalog;
  DevicePort printer(devices, {});
  std::filesystem::remove(catalog);
  writeFile(catalog, whole);
  EXPECT_TRUE(good(printer.sendByte('A')));
  EXPECT_EQ(readFile(path("earlier")), "the earlier catalogA");
  EXPECT_EQ(readFile(catalog), whole);
}

TEST_F(DevicePortTest, CharacterDeviceWithoutStatusRequestCountsAsGood) {
  // /dev/null knows neither the reset nor the status request; both answers are ignored.
  DevicePort printer(listOf({"/dev/null"}), {});
  ASSERT_TRUE(printer.exists());
  printer.initialise();
  EXPECT_TRUE(good(printer.sendByte('A')));
}

TEST_F(DevicePortTest, FifoWithAReaderPassesTheBytesOn) {
  std::string p = fifo("lp");
  DevicePort printer(listOf({p}), {});
  ASSERT_TRUE(printer.exists());
  printer.initialise();
  // Without O_NONBLOCK this open would wait for a writer, and the only writer is this same thread,
  // which opens its end at the first byte.
  int reader = open(p.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  for (char c : std::string("OK\r\n")) EXPECT_EQ(printer.sendByte(static_cast<std::uint8_t>(c)).status & 0x29, 0);
  char got[8] = {};
  EXPECT_EQ(read(reader, got, sizeof got), 4);
  EXPECT_EQ(std::string(got, 4), "OK\r\n");
  close(reader);
}

TEST_F(DevicePortTest, FifoThatNobodyReadsIsUnavailableAtOnce) {
  std::string p = fifo("lp");
  DevicePort printer(listOf({p}), {});
  ASSERT_TRUE(printer.exists());
  printer.initialise();  // does not wait for a reader
  EXPECT_TRUE(printer.sendByte('A').deviceGone);
  EXPECT_EQ(printer.failureReason(), "printer " + p + ": nothing reads from the FIFO");
}

TEST_F(DevicePortTest, FifoWhoseReaderLeftIsGoneAndTheProgramLivesOn) {
  std::string p = fifo("lp");
  DevicePort printer(listOf({p}), {});
  int reader = open(p.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  // This first byte opens the write end while a reader exists; the failure after the close
  // therefore comes from the write and not from the open.
  EXPECT_FALSE(printer.sendByte('A').deviceGone);
  close(reader);
  EXPECT_TRUE(printer.sendByte('B').deviceGone);  // EPIPE, and no SIGPIPE ends the test run
  EXPECT_EQ(printer.failureReason(), "printer " + p + ": nothing reads from the FIFO any more");
}

TEST_F(DevicePortTest, FifoWhoseReaderStopsReadingTimesOut) {
  std::string p = fifo("lp");
  DevicePort printer(listOf({p}), {}, std::chrono::milliseconds(30));
  int reader = open(p.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  // The kernel may round the size up, for instance to a larger page, so the loop fills the
  // capacity it returns and not the 4096 asked for.
  long capacity = fcntl(reader, F_SETPIPE_SZ, 4096);
  ASSERT_GT(capacity, 0);
  for (long i = 0; i < capacity; ++i) ASSERT_EQ(printer.sendByte('x').status & 0x29, 0) << "byte " << i;
  // The pipe is now exactly full, so this byte waits out the 30 ms given to the constructor.
  PortAnswer answer = printer.sendByte('y');
  EXPECT_FALSE(answer.deviceGone);
  EXPECT_EQ(answer.status & (statusTimeout | statusIoError), statusTimeout);
  EXPECT_EQ(printer.failureReason(), "printer " + p + ": took no byte for 30 ms");
  close(reader);
}

TEST_F(DevicePortTest, EndRequestWhileAFifoTakesNoByteEndsTheWaitAtOnce) {
  std::string p = fifo("lp");
  const Clock::time_point endAt = Clock::now() + std::chrono::milliseconds(300);
  DevicePort printer(listOf({p}), [endAt] { return Clock::now() >= endAt; });
  int reader = open(p.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  PortAnswer answer{};
  // The pipe fills first, after 65536 bytes at the usual Linux capacity, and a later call then
  // waits until the request comes. The bound only keeps the loop finite should the request never
  // be answered.
  for (int i = 0; i < 1000000 && !answer.endRequested; ++i) {
    answer = printer.sendByte('x');
    // Being asked to end is not a printer error: neither time-out, I/O error nor out of paper may
    // be set.
    ASSERT_EQ(answer.status & 0x29, 0);
  }
  EXPECT_TRUE(answer.endRequested);
  EXPECT_LT(Clock::now() - endAt, std::chrono::milliseconds(150));
  EXPECT_EQ(printer.finishPrintout().status & 0x29, 0) << "a device has nothing left to do";
  close(reader);
}

}  // namespace
}  // namespace kolp
