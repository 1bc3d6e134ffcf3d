#include "platform/linux/files/read_ahead_files.h"

#include <utility>

#include "platform/host_names.h"

namespace kolp {

// The watch begins before any worker does, so it shows every change made after a worker
// looked at a file.
ReadAheadFiles::ReadAheadFiles(VersionedFiles& inner, Forecast forecast, ReadAheadSettings settings)
    : inner_(inner),
      forecast_(std::move(forecast)),
      window_(settings.window),
      changes_(inner.watchChanges()),
      readAhead_(settings, inner, [this] { return changes_ ? changes_->now() : 0; }) {}

// The window is topped up before the open, so that what the forecast reads through the
// files within never stands in for the failure of the pass's own open.
FileFailure ReadAheadFiles::openForReading(const ShortFileName& name, std::unique_ptr<HostFile>& file) {
  expectMore();
  if (std::optional<ReadyDocument> ready = readAhead_.take(name); ready && stillCurrent(name, *ready)) {
    file = std::move(ready->file);
    return FileFailure::none;
  }
  return inner_.openForReading(name, file);
}

// A document rewritten, replaced or removed since the worker began on it, or one that another
// entry now stands for, is opened afresh, so that the catalog holds what the directory holds
// now, and the first chunk, the UTF-8 decision and the rest of the lines of a document always
// come from one version of it. The name must still lead to the file the worker opened, with
// the size and times it had then. Where the directory's changes are watched and none since
// the worker began touches a name the document goes by, that holds without a look at the
// directory: one read of an empty queue, where looking the name up costs a search of the
// directory (1.5 to 2 microseconds in one of 100,000 names, a third of the pass's whole work
// on a document; docs/performance.md). Otherwise the name is looked up.
bool ReadAheadFiles::stillCurrent(const ShortFileName& name, const ReadyDocument& ready) {
  if (changes_ && ready.onlyName && changes_->unchangedSince(ready.begunAt, ready.entry, hostName(name))) {
    return true;
  }
  return inner_.versionOf(name) == ready.version;
}

// Once half of the window has been taken, so that a worker is woken for many documents at a
// time. Names the window could not take yet wait for the next time.
void ReadAheadFiles::expectMore() {
  std::size_t room = readAhead_.room();
  if (room == 0 || room < window_ / 2) return;
  while (comingNext_.size() < room) {
    std::optional<ShortFileName> next = forecast_();
    if (!next) break;
    comingNext_.push_back(std::move(*next));
  }
  std::size_t taken = readAhead_.expect(comingNext_);
  comingNext_.erase(comingNext_.begin(), comingNext_.begin() + static_cast<std::ptrdiff_t>(taken));
}

}  // namespace kolp
