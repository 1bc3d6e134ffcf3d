#include "platform/linux/terminal/batch_terminal.h"

#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cassert>
#include <cerrno>
#include <csignal>
#include <iterator>
#include <string_view>

namespace kolp {
namespace {

constexpr int endSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
struct sigaction previousActions[std::size(endSignals)];
volatile std::sig_atomic_t endSignalSeen = 0;
bool handlersInstalled = false;

extern "C" void onEndSignal(int signal) {
  // The first signal is the one the run ends for.
  if (endSignalSeen == 0) endSignalSeen = signal;
}

std::int64_t coarseNowMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// The text of a screen row between its first and last glyph, without "%" signs.
std::string rowText(const Frame& frame, int row) {
  std::string text;
  for (int column = 1; column <= screenColumns; ++column) {
    char code = static_cast<char>(frame.at(row, column).code);
    if (code != '%') text += code;
  }
  std::size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

void writeToError(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(STDERR_FILENO, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // a progress line that cannot be shown is not shown
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

}  // namespace

BatchTerminal::BatchTerminal(bool showProgress) : showProgress_(showProgress) {
  assert(!handlersInstalled && "one run at a time");
  endSignalSeen = 0;
  int k = 0;
  for (int signal : endSignals) {
    struct sigaction action {};
    action.sa_handler = onEndSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(signal, &action, &previousActions[k++]);
  }
  handlersInstalled = true;
}

BatchTerminal::~BatchTerminal() {
  clearProgress();
  int k = 0;
  for (int signal : endSignals) sigaction(signal, &previousActions[k++], nullptr);
  handlersInstalled = false;
}

std::string BatchTerminal::progressLine(const Frame& frame) {
  std::string lines = rowText(frame, 5);
  std::string files = rowText(frame, 7);
  if (lines.empty() || files.empty()) return lines + files;
  return lines + ", " + files;
}

void BatchTerminal::show(const Frame& frame) {
  if (!showProgress_) return;
  // The screen is looked at no more often than the line may change.
  std::int64_t now = coarseNowMs();
  if (now - lastWriteMs_ < progressIntervalMs) return;
  lastWriteMs_ = now;
  std::string line = progressLine(frame);
  if (line.empty() || line == lastLine_) return;
  writeProgress(line);
  lastLine_ = line;
}

bool BatchTerminal::refreshDue() { return showProgress_ && coarseNowMs() - lastWriteMs_ >= progressIntervalMs; }

void BatchTerminal::writeProgress(const std::string& line) {
  // Back to the start of the line, the line, then the rest of the old one erased.
  writeToError("\r" + line + "\x1b[K");
  progressShown_ = true;
}

void BatchTerminal::clearProgress() {
  if (!progressShown_) return;
  writeToError("\r\x1b[K");
  progressShown_ = false;
}

std::optional<PcKey> BatchTerminal::pollKey() { return waitKey(); }

std::optional<PcKey> BatchTerminal::waitKey() {
  PcKey key = characterKey(enterNext_ ? 13 : 'N');
  enterNext_ = !enterNext_;
  return key;
}

bool BatchTerminal::endRequested() { return endSignalSeen != 0; }

int BatchTerminal::endSignal() const { return endSignalSeen; }

}  // namespace kolp
