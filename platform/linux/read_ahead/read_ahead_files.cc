#include "platform/linux/read_ahead/read_ahead_files.h"

#include <utility>


namespace kolp {

namespace {

// A document taken from the read-ahead, as the pass reads it; when the pass is done with it,
// the file goes back to the read-ahead to be freed on its worker's thread.
class TakenDocument : public HostFile {
 public:
  TakenDocument(ReadyDocument& ready, DocumentReadAhead& readAhead)
      : file_(std::move(ready.file)), worker_(ready.worker), readAhead_(readAhead) {}
  ~TakenDocument() override { readAhead_.letGo(worker_, std::move(file_)); }
  TakenDocument(const TakenDocument&) = delete;
  TakenDocument& operator=(const TakenDocument&) = delete;

  FileFailure readBlocks(std::span<std::uint8_t> room, int& bytesRead) override {
    return file_->readBlocks(room, bytesRead);
  }
  // The room the pass's input takes in exchange goes back with the file to its worker.
  FileFailure readChunk(std::unique_ptr<ChunkRoom>& room, int& bytesRead) override {
    return file_->readChunk(room, bytesRead);
  }
  FileFailure writeBlock(const Block& block) override { return file_->writeBlock(block); }
  bool sameFileAs(const HostFile& other) const override { return file_->sameFileAs(other); }
  std::string failureReason() const override { return file_->failureReason(); }
  DocumentProperties properties() const override { return file_->properties(); }
  std::optional<bool> startIsUtf8Text() const override { return file_->startIsUtf8Text(); }

 private:
  std::unique_ptr<HostFile> file_;
  std::size_t worker_;  // that made them
  DocumentReadAhead& readAhead_;
};

}  // namespace

// The work on a first chunk is done where the worker has the chunk at hand, as soon as the
// document is ready.
ReadAheadFiles::ReadAheadFiles(VersionedFiles& inner, Forecast forecast, ReadAheadSettings settings, Clock clock,
                               FirstChunkWork work, ReadAheadWorkers* sharedWorkers)
    : inner_(inner),
      forecast_(std::move(forecast)),
      window_(settings.window),
      clock_(std::move(clock)),
      readAhead_(settings, inner, clock_, [work = std::move(work)](const ReadyDocument& ready) {
        if (work && ready.file && !ready.firstChunk.empty()) work(ready.number, ready.firstChunk, ready.whole);
      }, sharedWorkers) {}

// The window is topped up before the open, so that what the forecast reads through the
// files within never stands in for the failure of the pass's own open.
FileFailure ReadAheadFiles::openForReading(const ShortFileName& name, std::unique_ptr<HostFile>& file) {
  expectMore();
  failureReason_.reset();
  taken_.reset();
  std::optional<ReadyDocument> ready = readAhead_.take(name);
  const bool young = ready && clock_() - ready->openedAt < snapshotAge;
  if (ready && ready->failure != FileFailure::none && young) {
    failureReason_ = std::move(ready->failureReason);
    return ready->failure;
  }
  if (ready && ready->file && stillCurrent(name, *ready, young)) {
    taken_ = ready->number;
    file = std::make_unique<TakenDocument>(*ready, readAhead_);
    return FileFailure::none;
  }
  return inner_.openForReading(name, file);
}

// A young document whole in its first chunk is taken as the worker read it, at the cost of
// nothing but the look at the clock; one that goes on past its chunk is looked at through the
// file the worker opened, whose version must be the one the chunk was read of. An older one
// must still be the file and version the name leads to: rewritten, replaced, removed, or
// another entry now standing for it, it is opened afresh, as the pass reading one document
// after the other would find it. A version taken in the tick of the file system's clock in
// which the file was changed cannot show a later change, so such a document is taken only
// young and whole.
bool ReadAheadFiles::stillCurrent(const ShortFileName& name, const ReadyDocument& ready, bool young) {
  if (young && ready.whole) return true;
  if (!ready.versionShowsChanges) return false;
  if (young) return versionThrough(ready.descriptor) == ready.version;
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
