#pragma once
// An open file that reads as the text of the document it holds (document_converter.h): its
// blocks are those of the text, its properties those of the document. It is still the file
// of the host that was opened.

#include <memory>

#include "platform/host_files.h"
#include "platform/linux/formats/document_converter.h"

namespace kolp {

class ConvertedFile : public HostFile {
 public:
  ConvertedFile(std::unique_ptr<HostFile> file, ConvertedText text)
      : file_(std::move(file)), text_(std::move(text)) {}

  FileFailure readBlocks(std::span<std::uint8_t> room, int& bytesRead) override;
  FileFailure writeBlock(const Block&) override { return FileFailure::mediaError; }
  bool sameFileAs(const HostFile& other) const override { return file_->sameFileAs(other); }
  std::string failureReason() const override { return file_->failureReason(); }
  DocumentProperties properties() const override { return text_.properties; }
  std::optional<bool> startIsUtf8Text() const override { return text_.utf8Start; }

 private:
  std::unique_ptr<HostFile> file_;
  ConvertedText text_;
  std::size_t next_ = 0;
};

}  // namespace kolp
