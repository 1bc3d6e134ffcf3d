#include "platform/linux/printer/linux_printer.h"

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
#include <cstdlib>
#include <cstring>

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
// The longest single wait: a host's request to end is seen within this long at most (a
// signal usually cuts the wait short at once).
constexpr std::chrono::milliseconds longestPoll{50};
// How long the print service may take to name its default destination.
constexpr std::chrono::milliseconds lookUpLimit{5000};

// What a waiting port answers once the host has asked the program to end.
constexpr PortAnswer endRequestedAnswer{0, false, true};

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

std::optional<std::string> variable(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::string(value);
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

// An empty variable counts as unset. A path that is literally "lp" is written "./lp". The
// queue named by $PRINTER or $LPDEST is handed to lp by name, so that it is the one this
// order chose, whatever lp itself would prefer.
PrinterChoice choosePrinter(const PrinterSettings& settings, std::vector<std::string> buildDevices) {
  PrinterChoice choice;
  if (const std::optional<std::string>& wanted = settings.kolpPrinter; wanted && !wanted->empty()) {
    if (*wanted == "lp") {
      choice.kind = PrinterChoice::Kind::printQueue;
    } else if (wanted->starts_with("lp:")) {
      choice.kind = PrinterChoice::Kind::printQueue;
      choice.queue = wanted->substr(3);
    } else {
      choice.devices = {*wanted};
    }
    return choice;
  }
  choice.devices = std::move(buildDevices);
  if (settings.clientInstalled) {
    std::optional<std::string> queue;
    if (settings.printer && !settings.printer->empty()) queue = settings.printer;
    else if (settings.lpDest && !settings.lpDest->empty()) queue = settings.lpDest;
    if (queue) {
      choice.kind = PrinterChoice::Kind::printQueue;
      choice.queue = *queue;
      choice.devices.clear();
    } else {
      choice.kind = PrinterChoice::Kind::serviceDefault;
    }
  }
  return choice;
}

// lpstat prints "system default destination: QUEUE", or "no system default destination";
// it is asked in the C locale so that the words are these.
std::optional<std::string> defaultDestinationIn(const std::string& lpstatOutput) {
  constexpr std::string_view lead = "system default destination: ";
  std::string_view rest = lpstatOutput;
  while (!rest.empty()) {
    std::size_t end = std::min(rest.find('\n'), rest.size());
    std::string_view line = rest.substr(0, end);
    rest.remove_prefix(std::min(end + 1, rest.size()));
    if (!line.starts_with(lead)) continue;
    line.remove_prefix(lead.size());
    while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) line.remove_suffix(1);
    if (!line.empty()) return std::string(line);
  }
  return std::nullopt;
}

PrinterChoice printerChoiceOfThisRun() {
  PrinterSettings settings;
  settings.kolpPrinter = variable("KOLP_PRINTER");
  settings.printer = variable("PRINTER");
  settings.lpDest = variable("LPDEST");
  settings.clientInstalled = foundOnPath("lp");
  return choosePrinter(settings, buildTimePrinterDevices());
}

// lpstat that cannot be started, fails or does not answer in time names no destination: the
// build's devices are then LPT1.
DefaultDestinationQuery::DefaultDestinationQuery() {
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    std::string_view text = *entry;
    if (!text.starts_with("LC_") && !text.starts_with("LANG=") && !text.starts_with("LANGUAGE=")) {
      environment.emplace_back(text);
    }
  }
  environment.emplace_back("LC_ALL=C");
  deadline_ = std::chrono::steady_clock::now() + lookUpLimit;
  if (lpstat_.start({"lpstat", "-d"}, ClientProcess::Output::kept, environment) == 0) lpstat_.closeInput();
  else answer_.emplace();
}

DefaultDestinationQuery::~DefaultDestinationQuery() { lpstat_.abandon(); }

std::optional<std::string> DefaultDestinationQuery::answer(const std::function<bool()>& stop) {
  if (answer_) return *answer_;
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - std::chrono::steady_clock::now());
  switch (lpstat_.waitForEnd(std::max(left, std::chrono::milliseconds(0)), stop)) {
    case ClientProcess::Wait::stopped: return std::nullopt;  // a later call waits on
    case ClientProcess::Wait::timedOut: answer_.emplace(); break;
    case ClientProcess::Wait::ended:
      answer_ = lpstat_.succeeded() ? defaultDestinationIn(lpstat_.output()) : std::nullopt;
      break;
  }
  lpstat_.abandon();
  return *answer_;
}

LinuxPrinter::LinuxPrinter(PrinterChoice choice, std::function<bool()> endRequested,
                           DefaultDestination defaultDestination, std::chrono::milliseconds byteTimeout,
                           std::chrono::milliseconds jobTimeout)
    : choice_(std::move(choice)),
      endRequested_(std::move(endRequested)),
      defaultDestination_(std::move(defaultDestination)),
      byteTimeout_(byteTimeout),
      jobTimeout_(jobTimeout) {}

LinuxPrinter::LinuxPrinter(std::vector<std::string> devices, std::chrono::milliseconds byteTimeout)
    : LinuxPrinter(PrinterChoice{PrinterChoice::Kind::devices, std::move(devices), {}}, {}, {}, byteTimeout) {}

// A run that ends before the printout is over (a break, a fatal error) leaves the job with
// what was handed over, as a printer device keeps what it printed: what waits here goes into
// the pipe as far as it takes it at once, the pipe is closed and the client reaped.
LinuxPrinter::~LinuxPrinter() {
  if (fd_ >= 0) close(fd_);
  if (client_.running() && client_.input() >= 0 && !pending_.empty()) {
    (void)writeHoldingBackSigpipe(client_.input(), pending_);
  }
  client_.end();
}

std::string LinuxPrinter::clientCommand() const {
  return choice_.queue.empty() ? std::string("lp") : "lp -d " + choice_.queue;
}

// A choice of the service's default destination stands for LPT1 from the start, and is
// settled when printing starts: the destination when the service names one, else the devices.
// An lp device found then is reset then, as it would have been at the start. Without an
// existing device that is a printer gone at the first byte, with the same report as a
// printer absent from the start ("Device Unavailable" at the same step).
bool LinuxPrinter::settle() {
  if (!unsettled()) return true;
  std::optional<std::string> queue = defaultDestination_ ? defaultDestination_(endRequested_) : std::nullopt;
  if (endRequested_ && endRequested_()) return false;
  if (queue) {
    choice_ = PrinterChoice{PrinterChoice::Kind::printQueue, {}, *queue};
  } else {
    choice_.kind = PrinterChoice::Kind::devices;
  }
  initialise();
  return true;
}

// A print queue always stands for LPT1; whether it takes the job shows when printing starts.
// Else the first entry of the list that is a character device, a regular file or a FIFO
// stands for LPT1; anything else (a directory, a missing name) is passed over. Decided once.
void LinuxPrinter::locate() {
  if (located_ || unsettled()) return;
  located_ = true;
  if (choice_.kind == PrinterChoice::Kind::printQueue) {
    kind_ = Kind::printQueue;
    return;
  }
  for (const std::string& path : choice_.devices) {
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
  if (unsettled()) return true;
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
  if (unsettled()) return;
  locate();
  if (kind_ != Kind::lpDevice || fd_ >= 0) return;
  if (openDevice()) (void)ioctl(fd_, LPRESET);
}

PortAnswer LinuxPrinter::sendByte(std::uint8_t byte) {
  if (!settle()) return endRequestedAnswer;
  locate();
  if (kind_ == Kind::none) return PortAnswer{0, true};
  if (kind_ == Kind::printQueue) return sendToQueue(byte);
  if (fd_ < 0 && !openDevice()) return answerFromErrno(errno);
  const char one = static_cast<char>(byte);
  std::size_t done = 0;
  if (std::optional<PortAnswer> refused = writeWithin(std::string_view(&one, 1), done)) return *refused;
  return statusAfterByte();
}

PortAnswer LinuxPrinter::finishPrintout() {
  if (!settle()) return endRequestedAnswer;
  locate();
  if (kind_ != Kind::printQueue) return PortAnswer{statusReady, false};
  if (!clientStarted_) return PortAnswer{statusReady, false};
  if (!client_.running()) return answerForEndedClient();
  if (std::optional<PortAnswer> refused = passPendingToClient()) return *refused;
  client_.closeInput();
  switch (client_.waitForEnd(jobTimeout_, endRequested_)) {
    case ClientProcess::Wait::ended: return answerForEndedClient();
    case ClientProcess::Wait::stopped: return endRequestedAnswer;
    case ClientProcess::Wait::timedOut: break;
  }
  return clientFailed(PortAnswer{statusTimeout, false},
                      "did not hand the job over within " + std::to_string(jobTimeout_.count() / 1000) +
                          " seconds");
}

// Hands the bytes over, waiting while the printer is busy, but never longer than the byte
// time-out without a byte taken: a printer that takes none by then answers with a time-out.
// `done` counts the bytes taken. Gives nothing when all were taken, else the answer for the
// failure; a request from the host to end cuts the wait short.
std::optional<PortAnswer> LinuxPrinter::writeWithin(std::string_view bytes, std::size_t& done) {
  using Clock = std::chrono::steady_clock;
  const int fd = kind_ == Kind::printQueue ? client_.input() : fd_;
  const bool pipe = kind_ == Kind::fifo || kind_ == Kind::printQueue;
  Clock::time_point deadline = Clock::now() + byteTimeout_;
  bool saidReady = false;
  while (done < bytes.size()) {
    std::string_view rest = bytes.substr(done);
    ssize_t written = pipe ? writeHoldingBackSigpipe(fd, rest) : write(fd, rest.data(), rest.size());
    if (written > 0) {
      done += static_cast<std::size_t>(written);
      deadline = Clock::now() + byteTimeout_;
      saidReady = false;
      continue;
    }
    if (written < 0 && errno == EINTR) continue;
    if (written < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return answerFromErrno(errno);
    if (endRequested_ && endRequested_()) return endRequestedAnswer;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return answerFromErrno(ETIMEDOUT);
    if (saidReady) pause(std::min(busyPause, left));
    pollfd wait{fd, POLLOUT, 0};
    int ready = poll(&wait, 1, static_cast<int>(std::min(longestPoll, left).count()));
    if (ready < 0 && errno != EINTR) return answerFromErrno(errno);
    saidReady = ready > 0;
  }
  return std::nullopt;
}

// The client is started with the first byte, so that a run that does not print starts none.
// Its status is good while it takes bytes: they are gathered, and go into the pipe a chunk at
// a time and at the end of the printout.
PortAnswer LinuxPrinter::sendToQueue(std::uint8_t byte) {
  if (!clientStarted_) {
    clientStarted_ = true;
    std::vector<std::string> argv{"lp", "-s", "-t", "CATALOG"};
    if (!choice_.queue.empty()) {
      argv.push_back("-d");
      argv.push_back(choice_.queue);
    }
    if (int failure = client_.start(argv, ClientProcess::Output::discarded)) {
      return clientFailed(PortAnswer{0, true}, std::strerror(failure));
    }
  }
  if (!client_.running()) return PortAnswer{0, true};
  pending_.push_back(static_cast<char>(byte));
  if (pending_.size() >= queueChunk) {
    if (std::optional<PortAnswer> refused = passPendingToClient()) return *refused;
  }
  return PortAnswer{statusReady, false};
}

// A pipe that the client closed early means it has ended or is ending: how it ended decides.
std::optional<PortAnswer> LinuxPrinter::passPendingToClient() {
  std::size_t done = 0;
  std::optional<PortAnswer> refused = writeWithin(pending_, done);
  pending_.erase(0, done);
  if (!refused || !refused->deviceGone) return refused;
  client_.closeInput();
  switch (client_.waitForEnd(jobTimeout_, endRequested_)) {
    case ClientProcess::Wait::ended:
      if (!client_.succeeded()) return answerForEndedClient();
      break;
    case ClientProcess::Wait::stopped: return endRequestedAnswer;
    case ClientProcess::Wait::timedOut: break;
  }
  return clientFailed(PortAnswer{0, true}, "stopped taking the job");
}

// A client that exited with status 0 has taken the job. One that exited otherwise refused it
// (no such queue, a queue that takes no jobs, no print service): an I/O error, that is a
// device fault, with its own message. One ended by a signal is a printer gone.
PortAnswer LinuxPrinter::answerForEndedClient() {
  if (client_.succeeded()) return PortAnswer{statusReady, false};
  std::string message = client_.message();
  if (message.empty()) message = "ended without taking the job";
  return clientFailed(PortAnswer{statusIoError, false}, message);
}

PortAnswer LinuxPrinter::clientFailed(PortAnswer answer, const std::string& why) {
  hostReport_ = clientCommand() + ": " + why;
  return answer;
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
