#include "platform/linux/read_ahead/read_ahead_files.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "base/file_chunk.h"
#include "platform/host_names.h"


namespace kolp {

namespace {

// A document taken from the read-ahead, as the pass reads it: the first chunk the worker read
// of it, which is all the pass reads of a document it searches. Anything else may read on past
// it, the listing itself for one (DIRLIST may be listed, and read ahead as a document): then
// the rest comes from an open of the pass's own, taken only while the name leads to the very
// version the chunk was read of, so a file changed since fails the read rather than give the
// head of one version with the tail of another. When the pass is done with it, the worker's
// file goes back to the read-ahead to be freed on its worker's thread.
class TakenDocument : public HostFile {
 public:
  TakenDocument(ReadyDocument& ready, const ShortFileName& name, VersionedFiles& files, DocumentReadAhead& readAhead)
      : file_(std::move(ready.file)), worker_(ready.worker), readAhead_(readAhead), files_(files), name_(name),
        version_(ready.version), chunkBytes_(ready.firstChunk.size()), chunkLeft_(chunkBytes_), whole_(ready.whole) {}
  ~TakenDocument() override { readAhead_.letGo(worker_, std::move(file_)); }
  TakenDocument(const TakenDocument&) = delete;
  TakenDocument& operator=(const TakenDocument&) = delete;

  FileFailure readBlocks(std::span<std::uint8_t> room, int& bytesRead) override {
    if (rest_) return rest_->readBlocks(room, bytesRead);
    if (inChunk()) {
      const FileFailure failure = file_->readBlocks(room, bytesRead);
      readOfChunk(bytesRead);
      return failure;
    }
    if (const FileFailure failure = openRest(); failure != FileFailure::none) return failure;
    return rest_->readBlocks(room, bytesRead);
  }
  // The worker's chunk is taken in its room, and the room the pass gives in exchange goes back
  // with the file to its worker. What the pass's own open reads past it is copied: that file
  // is freed on the pass's thread, which is to free no room a worker made.
  FileFailure readChunk(std::unique_ptr<ChunkRoom>& room, int& bytesRead) override {
    if (rest_ || !inChunk()) return readBlocks(chunkOf(*room), bytesRead);
    const FileFailure failure = file_->readChunk(room, bytesRead);
    readOfChunk(bytesRead);
    return failure;
  }
  FileFailure writeBlock(const Block& block) override { return file_->writeBlock(block); }
  bool sameFileAs(const HostFile& other) const override { return file_->sameFileAs(other); }
  std::string failureReason() const override {
    if (!restFailure_.empty()) return restFailure_;
    return rest_ ? rest_->failureReason() : file_->failureReason();
  }
  DocumentProperties properties() const override { return file_->properties(); }
  std::optional<bool> startIsUtf8Text() const override { return file_->startIsUtf8Text(); }

 private:
  // Whether the pass reads the worker's file: all of a document whole in its first chunk, or
  // what is left of the chunk.
  bool inChunk() const { return whole_ || chunkLeft_ > 0; }
  void readOfChunk(int bytesRead) { chunkLeft_ -= std::min(chunkLeft_, static_cast<std::size_t>(std::max(bytesRead, 0))); }
  // The file as the name leads to it now, past the first chunk, when it is still the version
  // that chunk was read of.
  FileFailure openRest() {
    OpenedFile opened;
    if (const FileFailure failure = files_.openWithChunk(name_, opened); failure != FileFailure::none) {
      restFailure_ = files_.failureReason();
      return FileFailure::mediaError;
    }
    if (opened.descriptor < 0 || versionThrough(opened.descriptor) != version_) {
      restFailure_ = "cannot read " + hostName(name_) + ": it changed after its first chunk was read";
      return FileFailure::mediaError;
    }
    // The first chunk is read again, and passed over: the same bytes, of the same version.
    std::vector<std::uint8_t> passed(fileChunkBytes);
    for (std::size_t skipped = 0; skipped < chunkBytes_;) {
      int got = 0;
      if (const FileFailure failure = opened.file->readBlocks(passed, got); failure != FileFailure::none || got <= 0) {
        restFailure_ = opened.file->failureReason();
        return failure != FileFailure::none ? failure : FileFailure::mediaError;
      }
      skipped += static_cast<std::size_t>(got);
    }
    rest_ = std::move(opened.file);
    return FileFailure::none;
  }

  std::unique_ptr<HostFile> file_;
  std::size_t worker_;  // that made them
  DocumentReadAhead& readAhead_;
  VersionedFiles& files_;
  ShortFileName name_;
  FileVersion version_;
  std::size_t chunkBytes_;  // of the first chunk
  std::size_t chunkLeft_;   // of it, not yet read by the pass
  bool whole_;
  std::unique_ptr<HostFile> rest_;
  std::string restFailure_;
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
        return work && ready.file && !ready.firstChunk.empty() && work(ready.number, ready.firstChunk, ready.whole);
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
    file = std::make_unique<TakenDocument>(*ready, name, inner_, readAhead_);
    return FileFailure::none;
  }
  return inner_.openForReading(name, file);
}

// A young document is taken as the worker read it, at the cost of nothing but the look at the
// clock: all the pass reads of it is the first chunk the worker read. An older one must still
// be the file and version the name leads to: rewritten, replaced, removed, or another entry
// now standing for it, it is opened afresh, as the pass reading one document after the other
// would find it. A version taken in the tick of the file system's clock in which the file was
// changed cannot show a later change, so such a document is taken only young.
bool ReadAheadFiles::stillCurrent(const ShortFileName& name, const ReadyDocument& ready, bool young) {
  if (young) return true;
  return ready.versionShowsChanges && inner_.versionOf(name) == ready.version;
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
