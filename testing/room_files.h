#pragma once
// Host files whose open files hold each chunk they read in a room of their own and hand the
// room over to a read of a whole chunk, taking the reader's room in exchange
// (HostFile::readChunk), as the Linux files do; the bytes and the faults are those of the
// files wrapped. A read of fewer blocks is copied out of them.

#include <memory>
#include <string>
#include <vector>

#include "base/file_chunk.h"
#include "platform/host_files.h"

namespace kolp {

class RoomFiles : public HostFiles {
 public:
  // `files` stays the caller's.
  explicit RoomFiles(HostFiles& files) : files_(files) {}

  FileFailure openForReading(const ShortFileName& name, std::unique_ptr<HostFile>& file) override;
  FileFailure createForWriting(const ShortFileName& name, std::unique_ptr<HostFile>& file) override {
    return files_.createForWriting(name, file);
  }
  bool sameFile(const ShortFileName& written, const ShortFileName& open) override {
    return files_.sameFile(written, open);
  }
  std::string failureReason() const override { return files_.failureReason(); }

  // Whether the files opened from now on hand their rooms over; the others copy their
  // blocks, as a host's file that holds no chunk read.
  bool handOver = true;
  // The rooms the files handed over and those they took in exchange, in the order of the
  // reads.
  std::vector<const ChunkRoom*> handedOver;
  std::vector<const ChunkRoom*> taken;

 private:
  HostFiles& files_;
};

}  // namespace kolp
