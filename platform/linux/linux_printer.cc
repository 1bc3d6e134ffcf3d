#include "platform/linux/linux_printer.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/lp.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>

#ifndef KOLP_PRINTER_DEVICE_LIST
#define KOLP_PRINTER_DEVICE_LIST "/dev/lp0", "/dev/usb/lp0"
#endif

namespace kolp {

namespace {

// What a printer that is on line, has paper and is not busy answers: not busy and selected.
constexpr std::uint8_t statusReady = 0x90;

// A device that cannot be polled says "ready" at once; between two such answers the wait
// sleeps this long so that a busy printer does not keep the processor busy.
constexpr std::chrono::milliseconds busyPause{10};
constexpr std::chrono::milliseconds longestPoll{100};

void pause(std::chrono::milliseconds span) {
  timespec ts{0, static_cast<long>(span.count()) * 1000000L};
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

// A write to a FIFO whose reader has gone would raise SIGPIPE and end the process. The signal
// is held back for the one write and taken away again, so the write answers EPIPE instead.
ssize_t writeHoldingBackSigpipe(int fd, const std::uint8_t* byte) {
  sigset_t pipeOnly, previous;
  sigemptyset(&pipeOnly);
  sigaddset(&pipeOnly, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipeOnly, &previous);
  ssize_t written = write(fd, byte, 1);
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

// The lp driver reports the parallel port's status register. Its lines are not all active
// high: ERROR (0x08) and ACK (0x40) are active low, PAPER-OUT (0x20) and SELECT (0x10) active
// high, and BUSY (0x80) reaches the register inverted, so a set bit means "not busy". The PC
// status byte has the same layout with ERROR and ACK turned round (a set 0x08 is an I/O
// error, a set 0x40 an acknowledge). Bits 0 to 2 of the register carry nothing; the time-out
// bit of the PC byte comes only from the port's own wait (see writeWithin).
std::uint8_t pcStatusFromLpStatus(int lpStatus) {
  return static_cast<std::uint8_t>((lpStatus ^ (LP_PERRORP | LP_PACK)) & 0xF8);
}

// The lp and usblp drivers and the kernel's files and FIFOs report a printer's troubles as
// errno values; each is mapped onto the PC status the program tests:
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

std::vector<std::string> buildTimePrinterDevices() { return {KOLP_PRINTER_DEVICE_LIST}; }

LinuxPrinter::LinuxPrinter() : LinuxPrinter(buildTimePrinterDevices()) {}

LinuxPrinter::LinuxPrinter(std::vector<std::string> devices, std::chrono::milliseconds byteTimeout)
    : devices_(std::move(devices)), byteTimeout_(byteTimeout) {}

LinuxPrinter::~LinuxPrinter() {
  if (fd_ >= 0) close(fd_);
}

// The first entry of the list that is a character device, a regular file or a FIFO stands for
// LPT1; anything else (a directory, a missing name) is passed over. Decided once.
void LinuxPrinter::locate() {
  if (located_) return;
  located_ = true;
  for (const std::string& path : devices_) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) continue;
    if (S_ISCHR(info.st_mode)) kind_ = Kind::lpDevice;
    else if (S_ISREG(info.st_mode)) kind_ = Kind::plainFile;
    else if (S_ISFIFO(info.st_mode)) kind_ = Kind::fifo;
    else continue;
    path_ = path;
    return;
  }
}

bool LinuxPrinter::exists() {
  locate();
  return kind_ != Kind::none;
}

const std::string& LinuxPrinter::devicePath() {
  locate();
  return path_;
}

// Every kind is opened without blocking, so that no open can hang: the lp driver then does
// not test the printer at the open, and a FIFO with no reader fails at once with ENXIO (the
// device is unavailable) instead of waiting for one. A stand-in file is appended to, so that
// earlier printouts are kept.
bool LinuxPrinter::openDevice() {
  int flags = O_WRONLY | O_CLOEXEC | O_NOCTTY;
  flags |= kind_ == Kind::plainFile ? O_APPEND : O_NONBLOCK;
  fd_ = open(path_.c_str(), flags);
  return fd_ >= 0;
}

// A printer device is opened at once and reset; its answer is ignored. A stand-in file or
// FIFO is opened when the first byte is printed, so a run that does not print leaves it alone
// and a FIFO needs its reader only once printing starts.
void LinuxPrinter::initialise() {
  locate();
  if (kind_ != Kind::lpDevice || fd_ >= 0) return;
  if (openDevice()) (void)ioctl(fd_, LPRESET);
}

PortAnswer LinuxPrinter::sendByte(std::uint8_t byte) {
  locate();
  if (kind_ == Kind::none) return PortAnswer{0, true};
  if (fd_ < 0 && !openDevice()) return answerFromErrno(errno);
  if (std::optional<PortAnswer> refused = writeWithin(byte)) return *refused;
  return statusAfterByte();
}

// Hands the byte over, waiting while the printer is busy, but never longer than the byte
// time-out: a printer that does not take the byte by then answers with a time-out. Gives
// nothing when the byte was taken, else the answer for the failure.
std::optional<PortAnswer> LinuxPrinter::writeWithin(std::uint8_t byte) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + byteTimeout_;
  bool saidReady = false;
  for (;;) {
    ssize_t written = kind_ == Kind::fifo ? writeHoldingBackSigpipe(fd_, &byte) : write(fd_, &byte, 1);
    if (written == 1) return std::nullopt;
    if (written < 0 && errno == EINTR) continue;
    if (written < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return answerFromErrno(errno);
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return answerFromErrno(ETIMEDOUT);
    if (saidReady) pause(std::min(busyPause, left));
    pollfd wait{fd_, POLLOUT, 0};
    int ready = poll(&wait, 1, static_cast<int>(std::min(longestPoll, left).count()));
    if (ready < 0 && errno != EINTR) return answerFromErrno(errno);
    saidReady = ready > 0;
  }
}

// After each byte the lp driver is asked for the printer's status. A device that knows no
// status request (ENOTTY, EINVAL), and every stand-in, has a status that is always good.
PortAnswer LinuxPrinter::statusAfterByte() {
  if (kind_ != Kind::lpDevice) return PortAnswer{statusReady, false};
  int lpStatus = 0;
  if (ioctl(fd_, LPGETSTATUS, &lpStatus) == 0) return PortAnswer{pcStatusFromLpStatus(lpStatus), false};
  if (errno == ENOTTY || errno == EINVAL) return PortAnswer{statusReady, false};
  return answerFromErrno(errno);
}

}  // namespace kolp
