#include "platform/linux/batch/progress_display.h"

#include <unistd.h>

#include <cerrno>

#include "platform/linux/batch/batch_lines.h"
#include "platform/linux/process/system_clock.h"

namespace kolp {
namespace {

void writeToStandardError(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(STDERR_FILENO, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // a progress line that cannot be shown is not shown
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

// The columns a line of UTF-8 text takes: one for each character, none for the bytes that
// continue one.
std::size_t columnsOf(std::string_view text) {
  std::size_t columns = 0;
  for (char c : text) columns += (static_cast<unsigned char>(c) & 0xc0) != 0x80;
  return columns;
}

}  // namespace

std::string progressRewrite(std::string_view shown, std::string_view next, ProgressLineKind kind) {
  std::string bytes(1, '\r');
  bytes.append(next);
  if (kind == ProgressLineKind::erasing) return bytes.append("\x1b[K");
  std::size_t oldColumns = columnsOf(shown), newColumns = columnsOf(next);
  if (oldColumns <= newColumns) return bytes;
  // Blanks over the rest of the old line, then back to the end of the new one.
  bytes.append(oldColumns - newColumns, ' ');
  bytes += '\r';
  return bytes.append(next);
}

ProgressLine::ProgressLine(ProgressLineKind kind, Writer write)
    : kind_(kind), write_(write ? std::move(write) : Writer(writeToStandardError)) {}

ProgressLine::~ProgressLine() { clear(); }

void ProgressLine::show(const std::string& next) {
  if (kind_ == ProgressLineKind::none || next == shown_) return;
  write_(progressRewrite(shown_, next, kind_));
  shown_ = next;
}

ProgressDisplay::ProgressDisplay(const ProgramState& run, std::string label, ProgressLineKind kind, Writer write,
                                 Clock nowMs)
    : run_(run),
      label_(std::move(label)),
      line_(kind, std::move(write)),
      nowMs_(nowMs ? std::move(nowMs) : Clock(monotonicMs)) {}

ProgressDisplay::~ProgressDisplay() { clear(); }

void ProgressDisplay::show(const Frame&) {
  if (!refreshDue()) return;
  lastLookMs_ = nowMs_();
  looked_ = true;
  if (run_.linesProcessed <= 0) return;  // the pass has not counted a line yet
  line_.show(countLine(label_, static_cast<std::int64_t>(run_.linesProcessed), run_.filesIndexed));
}

bool ProgressDisplay::refreshDue() {
  return line_.kind() != ProgressLineKind::none && (!looked_ || nowMs_() - lastLookMs_ >= intervalMs);
}

}  // namespace kolp
