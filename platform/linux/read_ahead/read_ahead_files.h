#pragma once
// The files of the index pass with its documents read ahead: the host's files, wrapped. The
// documents a forecast names are made ready on worker threads by the files' own open (see
// document_read_ahead.h), in the order the pass will open them. The catalog is a snapshot of
// a directory that may be changing: a document a worker opened less than snapshotAge ago is
// taken as it stood then; an older one is taken while its name still leads to the file and
// version the worker opened, and opened afresh otherwise. Nothing of a document taken is read
// past the first chunk the worker read (document_read_ahead.h), so its versions are never
// mixed. What a worker could not make ready, and every name not foretold, is
// opened by the pass itself, exactly as without the read-ahead, so every failure is met and
// reported by the pass. Everything else goes to the files within unchanged.

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/host_files.h"
#include "platform/linux/read_ahead/document_read_ahead.h"
#include "platform/linux/files/versioned_files.h"

namespace kolp {

class ReadAheadFiles : public HostFiles {
 public:
  // The next name the pass will open, in the order it opens them; nothing once none is
  // foreseen. Only a forecast: a name foretold wrongly costs some reading and changes nothing
  // else. Asked on the pass's own thread, during the pass's opens. The names are the
  // documents 0, 1, 2, ... of the read-ahead, in the order the forecast gives them.
  using Forecast = std::function<std::optional<ShortFileName>()>;
  // What is done with the first chunk of a document that reads as its own bytes, on the
  // worker that read it, before the pass can take the document: the document's number, the
  // chunk, and whether the chunk holds all of the document. True when the pass will read
  // nothing of the document past the chunk when it takes it; a longer document of which it
  // would is left to the pass. Document n + the window's size is neither foretold nor read
  // before the open after the one that took document n or went past it.
  using FirstChunkWork = std::function<bool(std::size_t document, std::span<const std::uint8_t> chunk, bool whole)>;

  // The time now, asked on the pass's thread and the workers'.
  using Clock = DocumentReadAhead::Clock;
  // How old a document read ahead may be to be taken as the worker found it.
  static constexpr std::chrono::milliseconds snapshotAge{100};

  // `inner` stays the caller's and must outlive these files, as do the workers shared with
  // the read-aheads of other passes, when given (else the read-ahead has its own).
  ReadAheadFiles(VersionedFiles& inner, Forecast forecast, ReadAheadSettings settings, Clock clock,
                 FirstChunkWork work = {}, ReadAheadWorkers* sharedWorkers = nullptr);
  // Stops and joins the workers; nothing they made ready is left open.
  ~ReadAheadFiles() override = default;
  ReadAheadFiles(const ReadAheadFiles&) = delete;
  ReadAheadFiles& operator=(const ReadAheadFiles&) = delete;

  FileFailure openForReading(const ShortFileName& name, std::unique_ptr<HostFile>& file) override;
  // The report is written under a name of its own until it is complete, so a copy of the
  // file it replaces is still that name's file until then, which the pass's files refuse to
  // read back while it is written (FileSet::tryOpenInput); afterwards its version differs.
  FileFailure createForWriting(const ShortFileName& name, std::unique_ptr<HostFile>& file) override {
    return inner_.createForWriting(name, file);
  }
  bool sameFile(const ShortFileName& written, const ShortFileName& open) override {
    return inner_.sameFile(written, open);
  }
  std::string failureReason() const override {
    return failureReason_ ? *failureReason_ : inner_.failureReason();
  }

  // The number of the document that the last openForReading took as a worker read it;
  // nothing when the pass opened the file itself.
  std::optional<std::size_t> documentTaken() const { return taken_; }

 private:
  // Whether the file a worker made is to be taken for the document the name opens now.
  bool stillCurrent(const ShortFileName& name, const ReadyDocument& ready, bool young);
  // The window topped up with the names foretold next.
  void expectMore();

  VersionedFiles& inner_;
  Forecast forecast_;
  std::size_t window_;
  std::vector<ShortFileName> comingNext_;  // foretold, not yet taken by the window
  Clock clock_;
  std::optional<std::string> failureReason_;   // of the last open, when a worker met its failure
  std::optional<std::size_t> taken_;
  DocumentReadAhead readAhead_;  // last: its workers stop before the rest goes
};

}  // namespace kolp
