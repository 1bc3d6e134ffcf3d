#include "platform/linux/terminal/raw_terminal.h"

#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <iterator>

namespace kolp {
namespace {

// What the signal handlers share with the program. There is one terminal, so there is one
// set; the handlers read and write only these.
termios savedSettings{};
termios rawSettings{};
volatile std::sig_atomic_t haveTerminal = 0;  // raw mode is ours to give back
volatile std::sig_atomic_t resumedFlag = 0;
volatile std::sig_atomic_t resizedFlag = 0;
volatile std::sig_atomic_t cursorRow = 1;
int wakeRead = -1;
int wakeWrite = -1;
char resetText[64];
std::size_t resetLength = 0;
bool inputGone = false;  // the program's own: standard input hung up or failed
bool outputGone = false;
bool exitHookInstalled = false;
RawTerminal* current = nullptr;

// Signals whose default action ends the process with a core dump: the terminal is given
// back, then the signal takes its default course.
constexpr int crashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
// The terminal's own signals; those that end the run are the EndSignals'.
constexpr int noteSignals[] = {SIGWINCH, SIGCONT, SIGTSTP};
constexpr int handledCount = std::size(crashSignals) + std::size(noteSignals);
struct sigaction previousActions[handledCount];

void wake() {
  if (wakeWrite < 0) return;
  char byte = 1;
  ssize_t ignored = write(wakeWrite, &byte, 1);  // a full pipe already wakes the reader
  (void)ignored;
}

// Async-signal-safe: the reset bytes, then the cursor to column 1 of its row and one line
// down, so that whatever the shell writes next stands below what the program left.
void writeLeavingBytes() {
  char text[sizeof resetText + 32];
  std::memcpy(text, resetText, resetLength);
  std::size_t n = resetLength;
  text[n++] = '\x1b';
  text[n++] = '[';
  int row = cursorRow;
  char digits[8];
  int d = 0;
  do {
    digits[d++] = static_cast<char>('0' + row % 10);
    row /= 10;
  } while (row > 0 && d < 8);
  while (d > 0) text[n++] = digits[--d];
  for (char c : std::string_view(";1H\r\n")) text[n++] = c;
  std::size_t done = 0;
  while (done < n) {
    ssize_t w = write(STDOUT_FILENO, text + done, n - done);
    if (w > 0) {
      done += static_cast<std::size_t>(w);
    } else if (w < 0 && errno == EINTR) {
      continue;
    } else {
      break;
    }
  }
}

// Async-signal-safe.
void giveTerminalBack() {
  if (!haveTerminal) return;
  writeLeavingBytes();
  tcsetattr(STDIN_FILENO, TCSANOW, &savedSettings);
}

extern "C" void onNoteSignal(int signal) {
  int savedErrno = errno;
  switch (signal) {
    case SIGWINCH:
      resizedFlag = 1;
      break;
    case SIGCONT:
      resumedFlag = 1;
      break;
    case SIGTSTP:
      // The shell gets its terminal back before the process stops; SIGSTOP cannot be caught
      // and stops the process here, inside the handler. Coming back from raise means the
      // process has been continued, so the return is noted here as well as by SIGCONT's
      // handler, so that the terminal is taken again and the screen drawn even when the
      // handler is not run for that continue (a debugger's, say).
      giveTerminalBack();
      raise(SIGSTOP);
      resumedFlag = 1;
      break;
    default:
      break;
  }
  wake();
  errno = savedErrno;
}

extern "C" void onCrashSignal(int signal) {
  giveTerminalBack();
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, nullptr);
  raise(signal);  // delivered with its default action once this handler returns
}

void installHandlers() {
  int k = 0;
  for (int signal : crashSignals) {
    struct sigaction action {};
    action.sa_handler = onCrashSignal;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, &previousActions[k++]);
  }
  for (int signal : noteSignals) {
    struct sigaction action {};
    action.sa_handler = onNoteSignal;
    sigemptyset(&action.sa_mask);
    for (int other : noteSignals) sigaddset(&action.sa_mask, other);
    action.sa_flags = SA_RESTART;
    sigaction(signal, &action, &previousActions[k++]);
  }
}

void restoreHandlers() {
  int k = 0;
  for (int signal : crashSignals) sigaction(signal, &previousActions[k++], nullptr);
  for (int signal : noteSignals) sigaction(signal, &previousActions[k++], nullptr);
}

void restoreAtExit() {
  if (current != nullptr) current->restore();
}

void drainWakePipe() {
  char bytes[64];
  while (read(wakeRead, bytes, sizeof bytes) > 0) {
  }
}

}  // namespace

// SIGINT from outside is a Ctrl-Break, as the Ctrl-C key is; SIGQUIT (Ctrl-\) asks the end
// like SIGTERM and SIGHUP: a quit that left CATALOG without its Ctrl-Z and last block would
// lose what the run has written.
RawTerminal::RawTerminal(std::string_view resetBytes) : signals_(InterruptSignal::ctrlBreak, wake) {
  assert(current == nullptr && "one terminal, one RawTerminal");
  assert(resetBytes.size() <= sizeof resetText);
  current = this;
  resetLength = std::min(resetBytes.size(), sizeof resetText);
  std::memcpy(resetText, resetBytes.data(), resetLength);
  resumedFlag = 0;
  resizedFlag = 0;
  inputGone = outputGone = false;

  int fds[2];
  if (pipe2(fds, O_NONBLOCK | O_CLOEXEC) == 0) {
    wakeRead = fds[0];
    wakeWrite = fds[1];
  }
  if (!exitHookInstalled) {
    std::atexit(restoreAtExit);  // std::exit skips destructors of objects on the stack
    exitHookInstalled = true;
  }

  // main checks for a terminal before it builds one; without it there is nothing to set.
  if (tcgetattr(STDIN_FILENO, &savedSettings) != 0) return;
  rawSettings = savedSettings;
  // No echo, keys as they are typed, CR not turned into LF, Ctrl-S, Ctrl-Q, Ctrl-V and Ctrl-O
  // as keys. Ctrl-C too is a key (the byte 3, which the key decoder takes as the break):
  // as the terminal's interrupt key it would send SIGINT to the whole foreground group, and
  // a script that runs the program would die with it. ISIG stays for the other two keys
  // that signal: Ctrl-Z suspends (the handler gives the terminal back while stopped) and
  // Ctrl-\ quits (the run ends as on SIGTERM, files complete), both as the user set them.
  // Output processing is left as it was: the screen is drawn with cursor moves only.
  rawSettings.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  rawSettings.c_lflag &= ~(ECHO | ECHONL | ICANON | IEXTEN);
  rawSettings.c_lflag |= ISIG;
  rawSettings.c_cflag &= ~(CSIZE | PARENB);
  rawSettings.c_cflag |= CS8;
  rawSettings.c_cc[VMIN] = 0;
  rawSettings.c_cc[VTIME] = 0;
  rawSettings.c_cc[VINTR] = _POSIX_VDISABLE;
  installHandlers();
  haveTerminal = 1;
  tcsetattr(STDIN_FILENO, TCSADRAIN, &rawSettings);
}

RawTerminal::~RawTerminal() {
  restore();
  if (wakeRead >= 0) close(wakeRead);
  if (wakeWrite >= 0) close(wakeWrite);
  wakeRead = wakeWrite = -1;
  current = nullptr;
}

void RawTerminal::restore() {
  if (!haveTerminal) return;
  writeLeavingBytes();
  tcsetattr(STDIN_FILENO, TCSADRAIN, &savedSettings);
  haveTerminal = 0;
  restoreHandlers();
  signals_.restore();
}

void RawTerminal::setCursorRow(int row) { cursorRow = row; }

bool RawTerminal::takeBreak() { return signals_.takeBreak(); }

bool RawTerminal::breakPending() const { return signals_.breakPending(); }

bool RawTerminal::endRequested() const { return signals_.endRequested() || inputGone; }

// A terminal that went away without a SIGHUP has hung up all the same.
int RawTerminal::endSignal() const {
  if (signals_.endRequested()) return signals_.endSignal();
  return inputGone ? SIGHUP : 0;
}

bool RawTerminal::takeRedraw() {
  bool redraw = false;
  if (resumedFlag) {
    resumedFlag = 0;
    // Back from a stop: the shell had the terminal meanwhile and set it its own way.
    if (haveTerminal) tcsetattr(STDIN_FILENO, TCSADRAIN, &rawSettings);
    redraw = true;
  }
  if (resizedFlag) {
    resizedFlag = 0;
    redraw = true;
  }
  return redraw;
}

bool RawTerminal::redrawPending() const { return resumedFlag != 0 || resizedFlag != 0; }

std::string RawTerminal::awaitInput(int timeoutMs) {
  pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {wakeRead, POLLIN, 0}};
  // Once standard input has hung up it would be readable for ever: it is no longer watched.
  fds[0].fd = inputGone ? -1 : STDIN_FILENO;
  int ready = poll(fds, 2, timeoutMs);
  if (ready <= 0) return {};  // time-out, or a signal (EINTR): the caller looks at the flags
  if (fds[1].revents != 0) drainWakePipe();
  std::string bytes;
  if (fds[0].revents & POLLIN) {
    char buffer[256];
    ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
    if (n > 0) {
      bytes.assign(buffer, static_cast<std::size_t>(n));
    } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
      inputGone = true;  // readable with nothing to read: the terminal has hung up
    }
  } else if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) {
    inputGone = true;
  }
  return bytes;
}

void RawTerminal::writeAll(std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size() && !outputGone) {
    ssize_t n = write(STDOUT_FILENO, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && errno == EAGAIN) {
      pollfd out{STDOUT_FILENO, POLLOUT, 0};
      poll(&out, 1, 100);
    } else {
      outputGone = true;  // the terminal has gone away; there is no one left to show it to
    }
  }
}

bool standardStreamsAreTerminals() { return isatty(STDIN_FILENO) && isatty(STDOUT_FILENO); }

std::optional<WindowSize> terminalWindowSize() {
  winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0) return std::nullopt;
  return WindowSize{size.ws_col, size.ws_row};
}

bool localeIsUtf8() {
  // The user's character type locale, asked without changing the program's own locale.
  locale_t user = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
  if (user != static_cast<locale_t>(0)) {
    bool utf8 = std::strcmp(nl_langinfo_l(CODESET, user), "UTF-8") == 0;
    freelocale(user);
    return utf8;
  }
  // A locale named in the environment but not installed: judge by its name.
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') continue;
    std::string text(value);
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text.find("utf-8") != std::string::npos || text.find("utf8") != std::string::npos;
  }
  return false;
}

}  // namespace kolp
