#pragma once
// The documents stage of the pass's files: the files within, with each file whose first chunk
// shows a word processor's document, a PDF, a web page, an e-mail whose Subject is to be
// decoded or a UTF-16 text read as that text (reader_processes.h), and every other file as its
// own bytes. Both kinds of open go through it, the pass's own and the two halves of the
// workers' ahead of the pass, so a document read ahead is read as its text on the worker that
// read its first chunk. Everything else goes to the files within unchanged.

#include <memory>
#include <optional>
#include <span>
#include <string>

#include "platform/host_files.h"
#include "platform/linux/documents/reader_processes.h"
#include "platform/linux/files/file_failures.h"
#include "platform/linux/files/linux_files.h"
#include "platform/linux/files/versioned_files.h"

namespace kolp {

class ConvertingFiles : public VersionedFiles {
 public:
  // `inner` and `readers` stay the caller's and must outlive these files. `readersShared`:
  // the readers serve the files of other directories too (a tree cataloged in one run), and
  // only the end of the whole run gives them up.
  ConvertingFiles(LinuxFiles& inner, ReaderProcesses& readers, bool readersShared = false)
      : inner_(inner), readers_(readers), readersShared_(readersShared) {}

  FileFailure openForReading(const ShortFileName& name, std::unique_ptr<HostFile>& file) override;
  // A document read as its text has no first chunk of its bytes to give: its chunk is empty.
  FileFailure openWithChunk(const ShortFileName& name, OpenedFile& opened) override;
  FileFailure createForWriting(const ShortFileName& name, std::unique_ptr<HostFile>& file) override {
    return inner_.createForWriting(name, file);
  }
  bool sameFile(const ShortFileName& written, const ShortFileName& open) override {
    return inner_.sameFile(written, open);
  }
  std::string failureReason() const override;

  std::optional<StartedOpen> startOpen(const ShortFileName& name) override { return inner_.startOpen(name); }
  // A document read as its text is whole, and carries no first chunk of its bytes; one read
  // as its bytes that lies whole in its chunk lets its descriptor go. Nothing when the host had
  // nothing left to start a reader with: the pass meets that itself.
  std::optional<ReadyDocument> finishOpen(StartedOpen started) override;
  // A document read as its text has let its descriptor go already.
  void letDescriptorGo(ReadyDocument& ready) override {
    if (ready.descriptor >= 0) inner_.letDescriptorGo(ready);
  }
  // No reader of a document is waited for from now on, unless the readers are shared.
  void giveUp() override;
  std::optional<FileVersion> versionOf(const ShortFileName& name) override { return inner_.versionOf(name); }

 private:
  // Makes `file`, opened with this chunk on this descriptor, the file that reads as the text
  // of the document it holds, when it holds one; true when it did. `shortage` is the errno of
  // a host that had no descriptor, memory or process left to start a reader with.
  bool readAsText(std::unique_ptr<HostFile>& file, std::span<const std::uint8_t> chunk, int descriptor,
                  int& shortage);

  LinuxFiles& inner_;
  ReaderProcesses& readers_;
  bool readersShared_;
  // The failure of the last open of the pass's own, when it was the host's want of a reader.
  std::optional<FailureReason> failure_;
};

}  // namespace kolp
