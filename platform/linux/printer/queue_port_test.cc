/*
 * Drives QueuePort through whole printouts against shell scripts that play lp, one behaviour to a
 * script: taking the job, refusing it, dying, or never reading. Bytes go in one at a time through
 * sendByte, which starts the script at the first byte, and finishPrintout or the port's destructor
 * ends the exchange. What the client received is read back from files the script wrote; how the
 * port judged it shows in the PortAnswer and failureReason.
 */
#include "platform/linux/printer/queue_port.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "testing/stand_in_programs.h"

namespace kolp {
namespace {

using Clock = std::chrono::steady_clock;

// The while a client that does not read is given to finish once the port goes, before it is
// asked to end: a stand-in that sleeps never finishes, so the tests need not wait long.
constexpr std::chrono::milliseconds shortGrace{50};

// The print service's client played by a small shell script named lp.
class QueuePortTest : public ::testing::Test {
 protected:
  StandInPrograms programs;
};

TEST_F(QueuePortTest, TakesThePrintoutAsOneJobThroughItsStandardInput) {
  std::string args = programs.path("args"), job = programs.path("job");
  programs.put("lp", "printf '%s\\n' \"$@\" > " + args + "; cat > " + job);
  QueuePort printer("front-desk", {});
  ASSERT_TRUE(printer.exists());
  printer.initialise();
  std::string printout;
  // 20003 bytes in all: four chunks of 4096 go out while printing, and the last 3619 only in
  // finishPrintout. The pattern repeats every 251 bytes, out of step with the chunks, so a lost or
  // swapped chunk shows.
  for (int i = 0; i < 20000; ++i) printout.push_back(static_cast<char>(i % 251 + 1));
  printout += "\x0c\r\n";
  for (char c : printout) ASSERT_EQ(printer.sendByte(static_cast<std::uint8_t>(c)).status & 0x29, 0);
  PortAnswer answer = printer.finishPrintout();
  EXPECT_FALSE(answer.deviceGone);
  EXPECT_EQ(answer.status & 0x29, 0);
  EXPECT_EQ(readFile(job), printout);
  EXPECT_EQ(readFile(args), "-s\n-t\nCATALOG\n-d\nfront-desk\n");
  EXPECT_EQ(printer.failureReason(), "");
}

TEST_F(QueuePortTest, DefaultDestinationIsLeftToTheClient) {
  std::string args = programs.path("args");
  programs.put("lp", "printf '%s\\n' \"$@\" > " + args + "; cat > /dev/null");
  QueuePort printer("", {});
  // A single byte stays in the port's buffer until finishPrintout passes it on.
  EXPECT_EQ(printer.sendByte('A').status & 0x29, 0);
  EXPECT_EQ(printer.finishPrintout().status & 0x29, 0);
  EXPECT_EQ(readFile(args), "-s\n-t\nCATALOG\n");
}

TEST_F(QueuePortTest, ARunThatDoesNotPrintStartsNoClient) {
  std::string started = programs.path("started");
  programs.put("lp", "touch " + started + "; cat > /dev/null");
  {
    QueuePort printer("office", {});
    EXPECT_TRUE(printer.exists());
    printer.initialise();
  }
  EXPECT_FALSE(std::filesystem::exists(started));
}

TEST_F(QueuePortTest, ClientRefusingTheJobIsADeviceFaultWithItsOwnMessage) {
  programs.put("lp", "echo 'lp: Error - The printer or class does not exist.' >&2; exit 1");
  // 100 bytes never fill a chunk, so the refusal is met in finishPrintout; 200000 meet it in
  // sendByte, when a chunk finds the pipe closed.
  for (int size : {100, 200000}) {  // taken whole before the end, or met while printing
    QueuePort printer("nosuch", {});
    PortAnswer answer{};
    int sent = 0;
    while (sent < size && (answer.status & 0x29) == 0 && !answer.deviceGone) {
      answer = printer.sendByte('x');
      ++sent;
    }
    if (sent == size && (answer.status & 0x29) == 0) answer = printer.finishPrintout();
    EXPECT_FALSE(answer.deviceGone) << size;
    EXPECT_EQ(answer.status & (statusIoError | statusOutOfPaper), statusIoError) << size;
    // Both names appear because the message begins with "lp: " and not with the whole command "lp
    // -d nosuch: ".
    EXPECT_EQ(printer.failureReason(), "lp -d nosuch: lp: Error - The printer or class does not exist.") << size;
  }
}

TEST_F(QueuePortTest, MissingClientIsAPrinterGone) {
  programs.remove("lp");
  ::setenv("PATH", programs.bin().c_str(), 1);  // which holds no lp
  QueuePort printer("office", {});
  EXPECT_TRUE(printer.exists());
  EXPECT_TRUE(printer.sendByte('A').deviceGone);
  EXPECT_EQ(printer.failureReason(), "lp -d office: No such file or directory");
}

TEST_F(QueuePortTest, ClientKilledWhilePrintingIsAPrinterGone) {
  programs.put("lp", "kill -KILL $$");
  QueuePort printer("office", {});
  PortAnswer answer{};
  // Only deviceGone stops the loop: a client killed by a signal has no exit status and is first
  // answered as an I/O error; the next byte finds no client running and gets deviceGone.
  for (int i = 0; i < 200000 && !answer.deviceGone; ++i) answer = printer.sendByte('x');
  EXPECT_TRUE(answer.deviceGone);
}

TEST_F(QueuePortTest, ClientThatTakesNoByteTimesOutAndSaysSo) {
  programs.put("lp", "sleep 60");
  QueuePort printer("office", {}, std::chrono::milliseconds(200), QueuePort::defaultJobTimeout, shortGrace);
  PortAnswer answer = readyAnswer;
  // Bytes are answered as ready until the unread pipe is full; the next chunk then waits out the
  // 200 ms.
  for (int i = 0; i < 1000000 && answer.status == statusReady; ++i) answer = printer.sendByte('x');
  EXPECT_EQ(answer.status & (statusTimeout | statusIoError), statusTimeout);
  EXPECT_EQ(printer.failureReason(), "lp -d office: took no byte for 200 ms");
}

TEST_F(QueuePortTest, EndRequestWhileTheClientDoesNotReadEndsTheWaitAndLeavesNoProcess) {
  std::string pidFile = programs.path("pid");
  programs.put("lp", "echo $$ > " + pidFile + "; sleep 60");
  pid_t group = 0;
  Clock::time_point requested;
  {
    const Clock::time_point endAt = Clock::now() + std::chrono::milliseconds(300);
    QueuePort printer("office", [endAt] { return Clock::now() >= endAt; }, defaultByteTimeout,
                      QueuePort::defaultJobTimeout, shortGrace);
    PortAnswer answer{};
    for (int i = 0; i < 1000000 && !answer.endRequested; ++i) {
      answer = printer.sendByte('x');
      // Holds on the last pass too, since endRequestedAnswer has status 0.
      ASSERT_EQ(answer.status & 0x29, 0);
      ASSERT_FALSE(answer.deviceGone);
    }
    EXPECT_TRUE(answer.endRequested);
    EXPECT_LT(Clock::now() - endAt, std::chrono::milliseconds(150)) << "the wait went on";
    // The script's own pid is also its process group's, which covers the sleep it started.
    group = std::stoi(readFile(pidFile));
    EXPECT_TRUE(processGroupLeft(group));
    // Taken just before the port goes, so the last check bounds the destructor: 50 ms of grace,
    // then SIGTERM, then at most a second until SIGKILL.
    requested = Clock::now();
  }
  EXPECT_TRUE(processGroupGoneWithin(group, std::chrono::milliseconds(300))) << "the client or its child is still there";
  EXPECT_LT(Clock::now() - requested, std::chrono::seconds(5));
}

}  // namespace
}  // namespace kolp
