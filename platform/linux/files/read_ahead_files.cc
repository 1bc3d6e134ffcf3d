#include "platform/linux/files/read_ahead_files.h"

#include <chrono>
#include <utility>

namespace kolp {

namespace {

// How long a copy stands for the document without a look at the directory.
constexpr auto aMoment = std::chrono::milliseconds(2);

}  // namespace

ReadAheadFiles::ReadAheadFiles(VersionedFiles& inner, Forecast forecast, ReadAheadSettings settings)
    : inner_(inner), forecast_(std::move(forecast)), window_(settings.window), readAhead_(settings, inner) {}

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
// come from one version of it. That the name still leads to the version the worker saw is
// looked up by the name; but a copy begun only a moment before stands for the document as
// the pass would have found it a moment before, and only the open file that the pass reads
// on in a longer document must show that version still. Looking every name up again cost
// the pass of the benchmark's 100,000 documents 1.5 to 1.6 times the plain loop's time
// instead of 1.0 to 1.1 (a look-up in that directory takes 1.4 microseconds, the pass's
// whole work on a document 3), and a warm pass takes nearly all its documents 0.5 to 1 ms
// after the workers began on them (see docs/performance.md).
bool ReadAheadFiles::stillCurrent(const ShortFileName& name, const ReadyDocument& ready) {
  if (std::chrono::steady_clock::now() - ready.startedAt > aMoment) return inner_.versionOf(name) == ready.version;
  return ready.whole || inner_.versionOf(*ready.file) == ready.version;
}

// What the workers read of a file that the new one replaces is not the new file's: a copy
// begun only a moment before would be taken as it stands, so it is let go. The name rule
// leads at worst to another spelling than the one replaced, whose copies then go for nothing.
FileFailure ReadAheadFiles::createForWriting(const ShortFileName& name, std::unique_ptr<HostFile>& file) {
  std::optional<FileVersion> replaced = inner_.versionOf(name);
  FileFailure failure = inner_.createForWriting(name, file);
  if (failure == FileFailure::none && replaced) readAhead_.forget(*replaced);
  return failure;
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
