/*
 * Turns four signals into flags that the run can look at when it suits it. The constructor resets
 * the shared state, makes the eventfd and puts one handler on all four; the handler writes that
 * state and the member functions read it. restore() puts the earlier handlers back, and the
 * destructor calls it before closing the descriptor.
 */
#include "platform/linux/process/end_signals.h"

#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cassert>
#include <cerrno>
#include <iterator>

namespace kolp {
namespace {

// What the handlers share with the program, and all they touch.
constexpr int endSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
struct sigaction previousActions[std::size(endSignals)];
volatile std::sig_atomic_t breakFlag = 0;
volatile std::sig_atomic_t endFlag = 0;
volatile std::sig_atomic_t interruptIsBreak = 0;
EndSignals::Wake wakeHook = nullptr;
int endWake = -1;  // the eventfd of endDescriptor(), never read: once written it stays readable
bool installed = false;
bool exists = false;

extern "C" void onEndSignal(int signal) {
  // write() and the hook may change errno, which the interrupted code may be about to read for a
  // call of its own.
  int savedErrno = errno;
  if (signal == SIGINT && interruptIsBreak) {
    breakFlag = 1;
  } else if (endFlag == 0) {
    endFlag = signal;  // the others are blocked meanwhile, so the first one stays
    if (endWake >= 0) {
      const eventfd_t one = 1;
      ssize_t ignored = write(endWake, &one, sizeof one);  // async-signal-safe
      (void)ignored;
    }
  }
  if (wakeHook != nullptr) wakeHook();
  errno = savedErrno;
}

}  // namespace

EndSignals::EndSignals(InterruptSignal interrupt, Wake wake) {
  assert(!exists && "one process, one EndSignals");
  exists = true;
  // The flags, the hook and the descriptor are set before the first sigaction(), since a signal
  // may arrive as soon as its handler is in place.
  breakFlag = 0;
  endFlag = 0;
  interruptIsBreak = interrupt == InterruptSignal::ctrlBreak ? 1 : 0;
  wakeHook = wake;
  endWake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  struct sigaction action {};
  action.sa_handler = onEndSignal;
  sigemptyset(&action.sa_mask);
  for (int signal : endSignals) sigaddset(&action.sa_mask, signal);
  action.sa_flags = SA_RESTART;
  int k = 0;
  for (int signal : endSignals) sigaction(signal, &action, &previousActions[k++]);
  installed = true;
}

EndSignals::~EndSignals() {
  restore();
  wakeHook = nullptr;
  if (endWake >= 0) close(endWake);
  endWake = -1;
  exists = false;
}

void EndSignals::restore() {
  if (!installed) return;
  // Walks endSignals in the constructor's order, so index k finds the action saved for the same
  // signal.
  int k = 0;
  for (int signal : endSignals) sigaction(signal, &previousActions[k++], nullptr);
  installed = false;
}

bool EndSignals::takeBreak() {
  if (!breakFlag) return false;
  // A SIGINT landing between the test and this line goes with the break being taken.
  breakFlag = 0;
  return true;
}

bool EndSignals::breakPending() const { return breakFlag != 0; }

int EndSignals::endSignal() const { return endFlag; }

int EndSignals::endDescriptor() const { return endWake; }

}  // namespace kolp
