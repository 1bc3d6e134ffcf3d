#include "platform/linux/read_ahead/read_ahead_files.h"

#include <utility>

#include "platform/host_names.h"

namespace kolp {

namespace {

// A document taken from the read-ahead, as the pass reads it; when the pass is done with it,
// the file and its note go back to the read-ahead to be freed on their worker's thread.
class TakenDocument : public HostFile {
 public:
  TakenDocument(ReadyDocument& ready, DocumentReadAhead& readAhead)
      : file_(std::move(ready.file)), note_(std::move(ready.note)), worker_(ready.worker), readAhead_(readAhead) {}
  ~TakenDocument() override { readAhead_.letGo(worker_, std::move(file_), std::move(note_)); }
  TakenDocument(const TakenDocument&) = delete;
  TakenDocument& operator=(const TakenDocument&) = delete;

  FileFailure readBlocks(std::span<std::uint8_t> room, int& bytesRead) override {
    return file_->readBlocks(room, bytesRead);
  }
  FileFailure writeBlock(const Block& block) override { return file_->writeBlock(block); }
  bool sameFileAs(const HostFile& other) const override { return file_->sameFileAs(other); }
  std::string failureReason() const override { return file_->failureReason(); }
  DocumentProperties properties() const override { return file_->properties(); }
  std::optional<bool> startIsUtf8Text() const override { return file_->startIsUtf8Text(); }
  std::optional<std::span<const std::uint8_t>> firstChunk() const override { return file_->firstChunk(); }
  const FileNote* note() const override { return note_.get(); }

 private:
  std::unique_ptr<HostFile> file_;
  std::unique_ptr<FileNote> note_;
  std::size_t worker_;  // that made them
  DocumentReadAhead& readAhead_;
};

}  // namespace

// The watch begins before any worker does, so it shows every change made after a worker
// looked at a file.
ReadAheadFiles::ReadAheadFiles(VersionedFiles& inner, Forecast forecast, ReadAheadSettings settings,
                               FileNoteMaker noteMaker)
    : inner_(inner),
      noting_(inner, std::move(noteMaker)),
      forecast_(std::move(forecast)),
      window_(settings.window),
      changes_(inner.watchChanges()),
      readAhead_(settings, noting_, [this] { return changes_ ? changes_->now() : 0; }) {}

// The note is made of the chunk as the worker read it, so it comes from the version of the
// file that the take checks.
std::optional<ReadyDocument> ReadAheadFiles::NotingReader::finishOpen(StartedOpen started) {
  std::optional<ReadyDocument> ready = inner_.finishOpen(std::move(started));
  if (!ready || !ready->file || !noteMaker_) return ready;
  std::optional<std::span<const std::uint8_t>> chunk = ready->file->firstChunk();
  std::optional<bool> utf8 = ready->file->startIsUtf8Text();
  if (chunk && utf8) ready->note = noteMaker_(*chunk, *utf8);
  return ready;
}

// The window is topped up before the open, so that what the forecast reads through the
// files within never stands in for the failure of the pass's own open.
FileFailure ReadAheadFiles::openForReading(const ShortFileName& name, std::unique_ptr<HostFile>& file) {
  expectMore();
  failureReason_.reset();
  std::optional<ReadyDocument> ready = readAhead_.take(name);
  if (ready && ready->failure != FileFailure::none && stillRefused(name, *ready)) {
    failureReason_ = std::move(ready->failureReason);
    return ready->failure;
  }
  if (ready && ready->file && stillCurrent(name, *ready)) {
    file = std::make_unique<TakenDocument>(*ready, readAhead_);
    return FileFailure::none;
  }
  return inner_.openForReading(name, file);
}

// A name that led to no file to read when the worker looked leads to none still while no
// spelling of it has changed since; where that cannot be told, the pass opens it itself.
bool ReadAheadFiles::stillRefused(const ShortFileName& name, const ReadyDocument& refused) {
  return changes_ && changes_->unchangedSince(refused.begunAt, refused.entry, hostName(name));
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
