/*
 * Raises real signals in the test process and checks what EndSignals reports. raise() returns only
 * after a handler it sets off has run, so each expectation can follow at once, without a wait. The
 * EndSignals objects live in a loop body, a block or a test of their own, so that one is gone
 * before the next is made.
 */
#include "platform/linux/process/end_signals.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>

namespace kolp {
namespace {

int wakes = 0;
void countWake() { ++wakes; }

void (*handlerOf(int signal))(int) {
  struct sigaction now {};
  // With a null new action sigaction() only reports the current one.
  sigaction(signal, nullptr, &now);
  return now.sa_handler;
}

TEST(EndSignals, TheFirstSignalToAskTheEndIsTheOneTheRunEndsFor) {
  struct Case {
    InterruptSignal interrupt;
    int first, second;
  };
  // SIGINT appears only with endsRun: under ctrlBreak it would set the break flag and leave
  // endSignal() at 0.
  const Case cases[] = {
      {InterruptSignal::ctrlBreak, SIGTERM, SIGHUP},
      {InterruptSignal::ctrlBreak, SIGQUIT, SIGTERM},
      {InterruptSignal::endsRun, SIGHUP, SIGQUIT},
      {InterruptSignal::endsRun, SIGINT, SIGTERM},
  };
  for (const Case& c : cases) {
    wakes = 0;
    EndSignals signals(c.interrupt, countWake);
    EXPECT_FALSE(signals.endRequested());
    ::raise(c.first);
    ::raise(c.second);
    EXPECT_TRUE(signals.endRequested());
    EXPECT_EQ(signals.endSignal(), c.first);
    EXPECT_FALSE(signals.takeBreak());
    EXPECT_EQ(wakes, 2) << "each signal wakes a waiting read";
  }
}

TEST(EndSignals, AtTheTerminalSigintIsACtrlBreakTakenOnce) {
  EndSignals signals(InterruptSignal::ctrlBreak);
  ::raise(SIGINT);
  ::raise(SIGINT);
  EXPECT_TRUE(signals.breakPending());
  EXPECT_FALSE(signals.endRequested());
  EXPECT_TRUE(signals.takeBreak());
  EXPECT_FALSE(signals.takeBreak());
  EXPECT_FALSE(signals.breakPending());
}

bool readable(int fd) {
  pollfd ready{fd, POLLIN, 0};
  // A timeout of 0 makes poll() answer at once: 1 when the descriptor is ready, 0 when it is not.
  return ::poll(&ready, 1, 0) == 1;
}

// The descriptor a wait on a reader process watches turns readable with the end request and
// stays so; a Ctrl-Break, which ends nothing, leaves it as it is.
TEST(EndSignals, TheEndDescriptorTurnsReadableWithTheEndRequest) {
  for (InterruptSignal interrupt : {InterruptSignal::ctrlBreak, InterruptSignal::endsRun}) {
    EndSignals signals(interrupt);
    ASSERT_GE(signals.endDescriptor(), 0);
    EXPECT_FALSE(readable(signals.endDescriptor()));
    ::raise(SIGINT);
    EXPECT_EQ(readable(signals.endDescriptor()), interrupt == InterruptSignal::endsRun);
    ::raise(SIGTERM);
    ::raise(SIGHUP);
    EXPECT_TRUE(readable(signals.endDescriptor()));
    EXPECT_TRUE(readable(signals.endDescriptor())) << "it stays readable";
  }
}

TEST(EndSignals, GivesTheSignalsTheirHandlersBack) {
  struct sigaction ignoring {};
  // SIG_IGN differs from the default action, so merely resetting SIGHUP would not pass for giving
  // it back; it also lets the raise after restore() leave the process running.
  ignoring.sa_handler = SIG_IGN;
  struct sigaction before {};
  sigaction(SIGHUP, &ignoring, &before);
  {
    EndSignals signals(InterruptSignal::endsRun);
    EXPECT_NE(handlerOf(SIGHUP), SIG_IGN);
    signals.restore();
    EXPECT_EQ(handlerOf(SIGHUP), SIG_IGN) << "restore gives them back at once";
    ::raise(SIGHUP);  // ignored now
    EXPECT_FALSE(signals.endRequested());
  }
  EXPECT_EQ(handlerOf(SIGHUP), SIG_IGN);
  {
    // No restore() call here, so the destructor alone has to give the handler back.
    EndSignals signals(InterruptSignal::ctrlBreak);
  }
  EXPECT_EQ(handlerOf(SIGHUP), SIG_IGN) << "and so does the end of the EndSignals";
  sigaction(SIGHUP, &before, nullptr);
}

}  // namespace
}  // namespace kolp
