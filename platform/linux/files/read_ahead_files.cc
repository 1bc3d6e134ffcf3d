#include "platform/linux/files/read_ahead_files.h"

#include <utility>

namespace kolp {

ReadAheadFiles::ReadAheadFiles(VersionedFiles& inner, Forecast forecast, ReadAheadSettings settings)
    : inner_(inner), forecast_(std::move(forecast)), window_(settings.window), readAhead_(settings, inner) {}

// The window is topped up before the open, so that what the forecast reads through the
// files within never stands in for the failure of the pass's own open. The file a worker made
// is the document only while the name leads to the very version of the file it read: a
// document rewritten, replaced or removed since, or one that another entry now stands for,
// is opened afresh, so that its first chunk and the rest of its lines come from one version
// of it, the one the directory holds now.
FileFailure ReadAheadFiles::openForReading(const ShortFileName& name, std::unique_ptr<HostFile>& file) {
  expectMore();
  if (std::optional<ReadyDocument> ready = readAhead_.take(name)) {
    if (inner_.versionOf(name) == ready->version) {
      file = std::move(ready->file);
      return FileFailure::none;
    }
  }
  return inner_.openForReading(name, file);
}

// Once half of the window has been taken, so that a worker is woken for many documents at a
// time. Names the window could not take yet wait for the next time. The workers find their
// documents by the name rule, so the directory's names are indexed before the first of
// them starts.
void ReadAheadFiles::expectMore() {
  std::size_t room = readAhead_.room();
  if (room == 0 || room < window_ / 2) return;
  if (!namesIndexed_) {
    inner_.indexNames();
    namesIndexed_ = true;
  }
  while (comingNext_.size() < room) {
    std::optional<ShortFileName> next = forecast_();
    if (!next) break;
    comingNext_.push_back(std::move(*next));
  }
  std::size_t taken = readAhead_.expect(comingNext_);
  comingNext_.erase(comingNext_.begin(), comingNext_.begin() + static_cast<std::ptrdiff_t>(taken));
}

}  // namespace kolp
