#pragma once
// The files of the index pass with its documents read ahead: the host's files, wrapped. The
// documents a forecast names are made ready on worker threads by the files' own open (see
// document_read_ahead.h), in the order the pass will open them; the pass's open of such a
// name takes the file a worker made while it is still the document the name opens, and
// opens the document itself otherwise. What a worker could not make ready, and every name
// not foretold, is opened by the pass itself, exactly as without the read-ahead, so every
// failure is met and reported by the pass. Everything else goes to the files within
// unchanged.

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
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
  // else. Asked on the pass's own thread, during the pass's opens.
  using Forecast = std::function<std::optional<ShortFileName>()>;

  // `inner` stays the caller's and must outlive these files. The note of each document is
  // made on the worker that read it; without a note maker, none is made.
  ReadAheadFiles(VersionedFiles& inner, Forecast forecast, ReadAheadSettings settings, FileNoteMaker noteMaker = {});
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

 private:
  // Whether the file a worker made is still the document the name opens.
  bool stillCurrent(const ShortFileName& name, const ReadyDocument& ready);
  // Whether the failure a worker met is still the one the name's open would meet.
  bool stillRefused(const ShortFileName& name, const ReadyDocument& refused);
  // The window topped up with the names foretold next.
  void expectMore();

  // The Linux files' own open, then the note of the first chunk, on the workers.
  class NotingReader : public DocumentReader {
   public:
    NotingReader(DocumentReader& inner, FileNoteMaker noteMaker) : inner_(inner), noteMaker_(std::move(noteMaker)) {}
    std::optional<StartedOpen> startOpen(const ShortFileName& name) override { return inner_.startOpen(name); }
    std::optional<ReadyDocument> finishOpen(StartedOpen started) override;
    void giveUp() override { inner_.giveUp(); }

   private:
    DocumentReader& inner_;
    FileNoteMaker noteMaker_;
  };

  VersionedFiles& inner_;
  NotingReader noting_;
  Forecast forecast_;
  std::size_t window_;
  std::vector<ShortFileName> comingNext_;  // foretold, not yet taken by the window
  std::unique_ptr<DirectoryChanges> changes_;  // nothing where the changes are not watched
  std::optional<std::string> failureReason_;   // of the last open, when a worker met its failure
  DocumentReadAhead readAhead_;  // last: its workers stop before the rest goes
};

}  // namespace kolp
