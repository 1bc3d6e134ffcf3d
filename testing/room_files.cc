/*
 * Wraps each file opened for reading so that a whole-chunk read can exchange buffers instead of
 * copying. RoomFile reads into a room of its own, logs both rooms in the RoomFiles that opened it,
 * then swaps them.
 */
#include "testing/room_files.h"

#include <utility>

namespace kolp {

namespace {

class RoomFile : public HostFile {
 public:
  RoomFile(std::unique_ptr<HostFile> file, RoomFiles& owner) : file_(std::move(file)), owner_(owner) {}

  FileFailure readBlocks(std::span<std::uint8_t> room, int& bytesRead) override {
    return file_->readBlocks(room, bytesRead);
  }
  FileFailure readChunk(std::unique_ptr<ChunkRoom>& room, int& bytesRead) override {
    if (!handsOver_) return HostFile::readChunk(room, bytesRead);
    // A failure returns before the swap: both rooms stay with their holders and neither list
    // grows.
    if (FileFailure failure = file_->readBlocks(chunkOf(*own_), bytesRead); failure != FileFailure::none) {
      return failure;
    }
    // Logged before the swap, which would reverse the two pointers.
    owner_.handedOver.push_back(own_.get());
    owner_.taken.push_back(room.get());
    // The reader's room receives the next chunk, so it must not be null.
    std::swap(room, own_);
    return FileFailure::none;
  }
  FileFailure writeBlock(const Block& block) override { return file_->writeBlock(block); }
  bool sameFileAs(const HostFile& other) const override { return file_->sameFileAs(other); }
  std::string failureReason() const override { return file_->failureReason(); }
  DocumentProperties properties() const override { return file_->properties(); }
  std::optional<bool> startIsUtf8Text() const override { return file_->startIsUtf8Text(); }

 private:
  std::unique_ptr<HostFile> file_;
  RoomFiles& owner_;
  // Fixed at opening, so a later change of handOver leaves this file as it is; owner_ must stay
  // declared above.
  bool handsOver_ = owner_.handOver;
  std::unique_ptr<ChunkRoom> own_ = newChunkRoom();
};

}  // namespace

FileFailure RoomFiles::openForReading(const ShortFileName& name, std::unique_ptr<HostFile>& file) {
  std::unique_ptr<HostFile> opened;
  const FileFailure failure = files_.openForReading(name, opened);
  if (failure == FileFailure::none) file = std::make_unique<RoomFile>(std::move(opened), *this);
  return failure;
}

}  // namespace kolp
