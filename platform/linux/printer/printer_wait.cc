#include "platform/linux/printer/printer_wait.h"

#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>

namespace kolp {

namespace {

using Clock = std::chrono::steady_clock;

// A device that cannot be polled says "ready" at once; between two such answers the wait
// sleeps this long so that a busy printer does not keep the processor busy.
constexpr std::chrono::milliseconds busyPause{10};
// The longest single wait: a host's request to end is seen within this long at most (a
// signal usually cuts the wait short at once).
constexpr std::chrono::milliseconds longestPoll{50};

void pause(std::chrono::milliseconds span) {
  timespec ts{0, static_cast<long>(span.count()) * 1000000L};
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

// A write to a FIFO or a pipe whose reader has gone would raise SIGPIPE and end the process.
// The signal is held back for the one write and taken away again, so the write answers EPIPE
// instead.
ssize_t writeHoldingBackSigpipe(int fd, std::string_view bytes) {
  sigset_t pipeOnly, previous;
  sigemptyset(&pipeOnly);
  sigaddset(&pipeOnly, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipeOnly, &previous);
  ssize_t written = write(fd, bytes.data(), bytes.size());
  int writeError = errno;
  if (written < 0 && writeError == EPIPE) {
    timespec none{0, 0};
    while (sigtimedwait(&pipeOnly, nullptr, &none) == SIGPIPE) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  errno = writeError;
  return written;
}

}  // namespace

std::string durationText(std::chrono::milliseconds span) {
  if (span.count() % 1000 != 0) return std::to_string(span.count()) + " ms";
  return std::to_string(span.count() / 1000) + " seconds";
}

// The lp and usblp drivers and the kernel's files, FIFOs and pipes report a printer's
// troubles as errno values; each is mapped onto the PC status the program tests:
//   ENOSPC (out of paper; a full disk under a stand-in file) -> I/O error and out of paper (27)
//   EIO (off line, printer error)                            -> I/O error (25)
//   ETIMEDOUT, EAGAIN (still busy when the wait ran out)     -> time-out (24)
//   ENODEV, ENXIO, EBADF, ENOENT, EPIPE (unplugged, switched off at the port, a FIFO nobody
//   reads), EACCES, EPERM, EROFS, EBUSY (not ours to use)    -> the device is gone (68)
//   any other failure                                        -> I/O error (25)
PortAnswer answerFromErrno(int error) {
  switch (error) {
    case ENOSPC: return PortAnswer{statusIoError | statusOutOfPaper, false};
    case EIO: return PortAnswer{statusIoError, false};
    case ETIMEDOUT:
    case EAGAIN: return PortAnswer{statusTimeout, false};
    case ENODEV:
    case ENXIO:
    case EBADF:
    case ENOENT:
    case EPIPE:
    case EACCES:
    case EPERM:
    case EROFS:
    case EBUSY: return PortAnswer{0, true};
    default: return PortAnswer{statusIoError, false};
  }
}

WriteEnd writeWithin(int fd, bool pipe, std::string_view bytes, std::size_t& done,
                     std::chrono::milliseconds byteTimeout, const EndAsked& endAsked) {
  Clock::time_point deadline = Clock::now() + byteTimeout;
  bool saidReady = false;
  while (done < bytes.size()) {
    std::string_view rest = bytes.substr(done);
    ssize_t written = pipe ? writeHoldingBackSigpipe(fd, rest) : write(fd, rest.data(), rest.size());
    if (written > 0) {
      done += static_cast<std::size_t>(written);
      deadline = Clock::now() + byteTimeout;
      saidReady = false;
      continue;
    }
    if (written < 0 && errno == EINTR) continue;
    if (written < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return WriteEnd{false, errno};
    if (endAsked && endAsked()) return WriteEnd{true, 0};
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return WriteEnd{false, ETIMEDOUT};
    if (saidReady) pause(std::min(busyPause, left));
    pollfd wait{fd, POLLOUT, 0};
    int ready = poll(&wait, 1, static_cast<int>(std::min(longestPoll, left).count()));
    if (ready < 0 && errno != EINTR) return WriteEnd{false, errno};
    saidReady = ready > 0;
  }
  return WriteEnd{};
}

}  // namespace kolp
