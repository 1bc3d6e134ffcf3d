#include "platform/linux/documents/converting_files.h"

#include <utility>

#include "platform/linux/documents/converted_file.h"

namespace kolp {

std::optional<ConvertedText> ConvertingFiles::textOf(std::span<const std::uint8_t> chunk, int descriptor,
                                                    int& shortage) {
  shortage = 0;
  if (chunk.empty() || descriptor < 0) return std::nullopt;
  return readers_.textOf(descriptor, chunk, shortage);
}

FileFailure ConvertingFiles::openForReading(const ShortFileName& name, std::unique_ptr<HostFile>& file) {
  OpenedFile opened;
  const FileFailure failure = openWithChunk(name, opened);
  file = std::move(opened.file);
  return failure;
}

// A host out of descriptors or processes for a reader fails the open as out of handles: the
// document is not read then, for a reason that is no property of it.
FileFailure ConvertingFiles::openWithChunk(const ShortFileName& name, OpenedFile& opened) {
  failure_.reset();
  if (FileFailure failure = inner_.openWithChunk(name, opened); failure != FileFailure::none) return failure;
  int shortage = 0;
  if (std::optional<ConvertedText> text = textOf(opened.firstChunk, opened.descriptor, shortage)) {
    opened.file = std::make_unique<ConvertedFile>(std::move(opened.file), std::move(*text));
    opened.firstChunk = {};
    return FileFailure::none;
  }
  if (shortage == 0) return FileFailure::none;
  failure_ = FailureReason{"cannot start a reader process for", opened.entry, shortage};
  opened.file.reset();
  return FileFailure::outOfHandles;
}

std::string ConvertingFiles::failureReason() const {
  return failure_ ? failure_->text() : inner_.failureReason();
}

std::optional<ReadyDocument> ConvertingFiles::finishOpen(StartedOpen started) {
  std::optional<ReadyDocument> ready = inner_.finishOpen(std::move(started));
  if (!ready || !ready->file) return ready;
  int shortage = 0;
  if (std::optional<ConvertedText> text = textOf(ready->firstChunk, ready->descriptor, shortage)) {
    // Nothing more is read of the file: its descriptor goes here, on the worker that opened it.
    inner_.letDescriptorGo(*ready);
    ready->file = std::make_unique<ConvertedFile>(std::move(ready->file), std::move(*text));
    ready->whole = true;
    ready->firstChunk = {};
    return ready;
  }
  if (shortage != 0) return std::nullopt;  // the pass meets it again, and reports it
  if (ready->whole) inner_.letDescriptorGo(*ready);
  return ready;
}

void ConvertingFiles::giveUp() {
  if (!readersShared_) readers_.giveUp();
  inner_.giveUp();
}

}  // namespace kolp
