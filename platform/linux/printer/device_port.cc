#include "platform/linux/printer/device_port.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/lp.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string_view>
#include <utility>

namespace kolp {

namespace {

// Every device is opened without blocking, so that no open can hang: the lp driver then does
// not test the printer at the open, and a FIFO with no reader fails at once with ENXIO (the
// device is unavailable) instead of waiting for one. A stand-in file is appended to, so that
// earlier printouts are kept.
constexpr int openFlags = O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
constexpr int fileFlags = openFlags | O_APPEND;

// Whether the path's directory is /dev or below it, where the kernel makes the devices: a
// missing name there is a printer that is not plugged in, never a file to be made. A
// directory of the path that is missing too (/dev/usb, which the kernel makes with the first
// USB printer) lies where the nearest directory above it that is there lies.
bool inDeviceDirectory(const std::string& path) {
  std::string directory = path;
  for (;;) {
    const std::size_t slash = directory.rfind('/');
    directory = slash == std::string::npos ? "." : slash == 0 ? "/" : directory.substr(0, slash);
    if (char* resolved = realpath(directory.c_str(), nullptr)) {
      const std::string_view real = resolved;
      const bool devices = real == "/dev" || real.starts_with("/dev/");
      std::free(resolved);
      return devices;
    }
    if (errno != ENOENT || directory == "." || directory == "/") return false;
  }
}

// What the printer's status byte says when it shows a fault.
std::string statusText(std::uint8_t status) {
  if ((status & statusIoError) && (status & statusOutOfPaper)) return "out of paper";
  return "off line or in error";
}

}  // namespace

// The lp driver reports the parallel port's status register. Its lines are not all active
// high: ERROR (0x08) and ACK (0x40) are active low, PAPER-OUT (0x20) and SELECT (0x10) active
// high, and BUSY (0x80) reaches the register inverted, so a set bit means "not busy". The PC
// status byte has the same layout with ERROR and ACK turned round (a set 0x08 is an I/O
// error, a set 0x40 an acknowledge). Bits 0 to 2 of the register carry nothing; the time-out
// bit of the PC byte comes only from the port's own wait.
std::uint8_t pcStatusFromLpStatus(int lpStatus) {
  return static_cast<std::uint8_t>((lpStatus ^ (LP_PERRORP | LP_PACK)) & 0xF8);
}

std::string noPrinterText(const std::vector<std::string>& devices, const std::string& noQueue) {
  std::string tried;
  for (std::size_t i = 0; i < devices.size(); ++i) {
    if (i > 0) tried += i + 1 == devices.size() ? " or " : ", ";
    tried += devices[i];
  }
  if (tried.empty()) tried = "printer device";
  return "no printer: " + noQueue + " and no " + tried + "; " + howToChooseAPrinter;
}

DevicePort::DevicePort(DeviceList devices, EndAsked endAsked, std::chrono::milliseconds byteTimeout)
    : devices_(std::move(devices)), endAsked_(std::move(endAsked)), byteTimeout_(byteTimeout) {}

DevicePort::~DevicePort() {
  if (fd_ >= 0) close(fd_);
}

// The first path of the list that is a character device, a regular file or a FIFO stands
// for LPT1; anything else (a directory, a missing name) is passed over. A missing name that
// the user gave is a file to be made. Decided once.
void DevicePort::locate() {
  if (located_) return;
  located_ = true;
  for (const std::string& path : devices_.paths) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) {
      const int error = errno;
      const bool missing = error == ENOENT;
      if (devices_.namedByUser && missing && !inDeviceDirectory(path)) {
        device_ = Device::plainFile;
        toCreate_ = true;
        path_ = path;
        return;
      }
      if (devices_.namedByUser) {
        reason_ = "printer " + path + ": " +
                  (missing ? std::string("not plugged in or switched off (no such device)") : std::strerror(error));
      }
      continue;
    }
    device_ = deviceOf(info.st_mode);
    if (device_ != Device::none) {
      path_ = path;
      return;
    }
    if (devices_.namedByUser) {
      reason_ = "printer " + path + ": " +
                (S_ISDIR(info.st_mode) ? "a directory" : "neither a printer device nor a file nor a FIFO");
    }
  }
  if (reason_.empty()) reason_ = devices_.whenNone;
}

DevicePort::Device DevicePort::deviceOf(unsigned mode) {
  if (S_ISCHR(mode)) return Device::lpDevice;
  if (S_ISREG(mode)) return Device::plainFile;
  if (S_ISFIFO(mode)) return Device::fifo;
  return Device::none;
}

bool DevicePort::exists() {
  locate();
  return device_ != Device::none;
}

const std::string& DevicePort::devicePath() {
  locate();
  return path_;
}

void DevicePort::initialise() {
  locate();
  if (device_ != Device::lpDevice || fd_ >= 0) return;
  fd_ = open(path_.c_str(), openFlags);
  if (fd_ >= 0) (void)ioctl(fd_, LPRESET);
}

// A stand-in file that is the very file the printout is read from (under its name, through a
// link to it, or by another name of it) would take the printout after its own end, and is
// refused as a printer that is not there, before a byte reaches it. That is told here, of
// the file printed now: when the printer is chosen at the start, the catalog to be printed
// is not yet made.
std::optional<PortAnswer> DevicePort::openDevice() {
  std::optional<PortAnswer> refused;
  if (toCreate_) {
    refused = createFile();
  } else if ((fd_ = open(path_.c_str(), device_ == Device::plainFile ? fileFlags : openFlags)) < 0) {
    const int error = errno;
    refused = failed(answerFromErrno(error), errorText(error));
  }
  if (refused || device_ != Device::plainFile || !isThePrintedFile()) return refused;
  close(std::exchange(fd_, -1));
  return failed(PortAnswer{0, true}, "it is " + devices_.printedFrom + " itself, the file being printed; " +
                                         howToChooseAPrinter);
}

bool DevicePort::isThePrintedFile() const {
  struct stat printer {};
  struct stat printed {};
  return fstat(fd_, &printer) == 0 && stat(devices_.printedFrom.c_str(), &printed) == 0 &&
         printer.st_dev == printed.st_dev && printer.st_ino == printed.st_ino;
}

// A FIFO's troubles in its own terms; the host's words for the rest.
std::string DevicePort::errorText(int error) const {
  if (device_ == Device::fifo && error == ENXIO) return "nothing reads from the FIFO";
  if (device_ == Device::fifo && error == EPIPE) return "nothing reads from the FIFO any more";
  return std::strerror(error);
}

// The file the user named is made with the mode any new file of the user gets (0666 less the
// umask). It is made only where nothing stands yet (O_EXCL), and a symbolic link put in its
// place since the start is not followed (O_NOFOLLOW); a regular file that has appeared there
// meanwhile is printed into after what it holds.
std::optional<PortAnswer> DevicePort::createFile() {
  fd_ = open(path_.c_str(), fileFlags | O_CREAT | O_EXCL | O_NOFOLLOW, 0666);
  if (fd_ < 0 && errno == EEXIST) {
    fd_ = open(path_.c_str(), fileFlags | O_NOFOLLOW);
    struct stat info {};
    if (fd_ >= 0 && (fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode))) {
      close(fd_);
      fd_ = -1;
      errno = EEXIST;
    }
  }
  if (fd_ >= 0) {
    toCreate_ = false;
    return std::nullopt;
  }
  // Whatever keeps the file from being made, there is no printer to print on.
  const int error = errno;
  return failed(PortAnswer{0, true}, std::string("cannot create it: ") +
                                            (error == ELOOP ? "a symbolic link stands in its place" : std::strerror(error)));
}

PortAnswer DevicePort::sendByte(std::uint8_t byte) {
  locate();
  if (device_ == Device::none) return PortAnswer{0, true};
  if (fd_ < 0) {
    if (std::optional<PortAnswer> refused = openDevice()) return *refused;
  }
  const char one = static_cast<char>(byte);
  std::size_t done = 0;
  const WriteEnd end = writeWithin(fd_, device_ == Device::fifo, std::string_view(&one, 1), done, byteTimeout_,
                                   endAsked_);
  if (end.endRequested) return endRequestedAnswer;
  if (end.error == ETIMEDOUT) return failed(answerFromErrno(ETIMEDOUT), "took no byte for " + durationText(byteTimeout_));
  if (end.error != 0) return failed(answerFromErrno(end.error), errorText(end.error));
  return statusAfterByte();
}

PortAnswer DevicePort::finishPrintout() { return readyAnswer; }

// After each byte the lp driver is asked for the printer's status. A device that knows no
// status request (ENOTTY, EINVAL), and every stand-in, has a status that is always good.
PortAnswer DevicePort::statusAfterByte() {
  if (device_ != Device::lpDevice) return readyAnswer;
  int lpStatus = 0;
  if (ioctl(fd_, LPGETSTATUS, &lpStatus) == 0) {
    const PortAnswer answer{pcStatusFromLpStatus(lpStatus), false};
    if (answer.status & statusIoError) return failed(answer, statusText(answer.status));
    return answer;
  }
  if (errno == ENOTTY || errno == EINVAL) return readyAnswer;
  const int error = errno;
  return failed(answerFromErrno(error), std::strerror(error));
}

PortAnswer DevicePort::failed(PortAnswer answer, const std::string& why) {
  reason_ = "printer " + path_ + ": " + why;
  return answer;
}

}  // namespace kolp
