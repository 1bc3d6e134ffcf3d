#include "platform/linux/documents/converting_files.h"

#include <utility>

#include "platform/linux/documents/converted_file.h"

namespace kolp {

bool ConvertingFiles::readAsText(std::unique_ptr<HostFile>& file, std::span<const std::uint8_t> chunk, int descriptor,
                                 int& shortage) {
  shortage = 0;
  if (chunk.empty() || descriptor < 0) return false;
  std::optional<ConvertedText> text = readers_.textOf(descriptor, chunk, shortage);
  if (!text) return false;
  file = std::make_unique<ConvertedFile>(std::move(file), std::move(*text));
  return true;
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
  if (readAsText(opened.file, opened.firstChunk, opened.descriptor, shortage)) {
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
  if (readAsText(ready->file, ready->firstChunk, ready->descriptor, shortage)) {
    ready->whole = true;
    ready->firstChunk = {};
    ready->descriptor = -1;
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
