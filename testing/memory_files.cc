#include "testing/memory_files.h"

#include <algorithm>
#include <optional>
#include <span>
#include <string_view>

#include "base/file_chunk.h"

#include "platform/host_names.h"

namespace kolp {

// A file open for reading sees the bytes the file had when it was opened; one open for
// writing appends each whole block to its hidden entry at once, as a disk would hold it,
// and moves it to the name it was made for when it is kept.
class MemoryFile : public HostFile {
 public:
  MemoryFile(MemoryFiles& owner, std::string name, std::string bytes, std::string target = {})
      : owner_(owner), name_(std::move(name)), target_(std::move(target)), bytes_(std::move(bytes)) {}
  ~MemoryFile() override {
    if (target_.empty() || kept_) return;
    owner_.remove(name_);
    owner_.writing_.erase(target_);
  }
  MemoryFile(const MemoryFile&) = delete;
  MemoryFile& operator=(const MemoryFile&) = delete;

  // The first chunk, and whether it is all of the file; nothing when a read of one of its
  // blocks is set to fail.
  std::optional<std::string> firstChunk(bool& whole) const {
    for (int block = 0; block < static_cast<int>(fileChunkBytes / blockSize); ++block) {
      if (faultAt(block)) return std::nullopt;
    }
    whole = bytes_.size() <= fileChunkBytes;
    return bytes_.substr(0, fileChunkBytes);
  }

  // One block a read unless told to serve more (serveBlocksAtOnce); a fault set for a block
  // is met by the read that would begin with it.
  FileFailure readBlocks(std::span<std::uint8_t> room, int& bytesRead) override {
    int most = std::min(owner_.blocksAtOnce_, static_cast<int>(room.size() / blockSize));
    ++owner_.blockReads_;
    if (std::optional<FileFailure> fault = faultAt(blockIndex_)) return *fault;
    std::size_t count = 0;
    for (int taken = 0; taken < most; ++taken) {
      if (taken > 0 && faultAt(blockIndex_)) break;
      std::size_t part = bytesOfBlock(blockIndex_);
      std::copy_n(bytes_.begin() + startOf(blockIndex_), part,
                  room.begin() + static_cast<std::ptrdiff_t>(count));
      count += part;
      if (part > 0) ++blockIndex_;
      if (part < blockSize) break;
    }
    bytesRead = static_cast<int>(count);
    return FileFailure::none;
  }

  FileFailure writeBlock(const Block& block) override {
    std::optional<FileFailure> fault = faultOfWrite(++owner_.blockWrites_);
    if (fault) return *fault;
    auto [file, added] = owner_.files_.try_emplace(name_);
    file->second.append(block.begin(), block.end());
    if (added) owner_.index_.reset();
    return FileFailure::none;
  }

  // The room of the last block is the next block write's: a full disk set for it is met here
  // already, and the name is not taken. Blocks written afterwards go under the name.
  FileFailure keepUnderName() override {
    if (target_.empty() || kept_) return FileFailure::cannotCreate;
    if (owner_.directories_.count(target_) != 0) return FileFailure::cannotCreate;
    if (nextWriteFault() == FileFailure::diskFull) return FileFailure::diskFull;
    std::string bytes = std::move(owner_.files_[name_]);
    owner_.remove(name_);
    owner_.writing_.erase(target_);
    owner_.put(target_, std::move(bytes));
    name_ = target_;
    kept_ = true;
    return FileFailure::none;
  }

  // A file being written is also the file its target held: the one it is to replace.
  bool sameFileAs(const HostFile& other) const override {
    const auto* memory = dynamic_cast<const MemoryFile*>(&other);
    if (memory == nullptr || &memory->owner_ != &owner_) return false;
    return memory->name_ == name_ || (!target_.empty() && memory->name_ == target_) ||
           (!memory->target_.empty() && memory->target_ == name_);
  }

 private:
  // The fault set for the block write of that number, counted over all files, if any.
  std::optional<FileFailure> faultOfWrite(int number) const {
    if (auto fault = owner_.writeFaults_.find(number); fault != owner_.writeFaults_.end()) {
      return fault->second;
    }
    if (owner_.writeFaultsFrom_ && number >= owner_.writeFaultsFrom_->first) {
      return owner_.writeFaultsFrom_->second;
    }
    return std::nullopt;
  }
  std::optional<FileFailure> nextWriteFault() const { return faultOfWrite(owner_.blockWrites_ + 1); }
  std::optional<FileFailure> faultAt(int blockIndex) const {
    auto fault = owner_.readFaults_.find({name_, blockIndex});
    if (fault == owner_.readFaults_.end()) return std::nullopt;
    return fault->second;
  }
  std::ptrdiff_t startOf(int blockIndex) const {
    return std::min(static_cast<std::ptrdiff_t>(blockIndex) * blockSize,
                    static_cast<std::ptrdiff_t>(bytes_.size()));
  }
  // 128, fewer for the last part of the file, 0 past its end.
  std::size_t bytesOfBlock(int blockIndex) const {
    return std::min<std::size_t>(blockSize,
                                 bytes_.size() - static_cast<std::size_t>(startOf(blockIndex)));
  }

  MemoryFiles& owner_;
  std::string name_;
  std::string target_;  // written: the name the file is to take
  bool kept_ = false;
  std::string bytes_;
  int blockIndex_ = 0;
};

void MemoryFiles::put(const std::string& hostName, std::string bytes) {
  directories_.erase(hostName);
  files_[hostName] = std::move(bytes);
  index_.reset();
}

void MemoryFiles::putDirectory(const std::string& hostName) {
  files_.erase(hostName);
  directories_.insert(hostName);
  index_.reset();
}

void MemoryFiles::remove(const std::string& hostName) {
  files_.erase(hostName);
  directories_.erase(hostName);
  index_.reset();
}

bool MemoryFiles::exists(const std::string& hostName) const {
  return files_.count(hostName) != 0 || directories_.count(hostName) != 0;
}

std::optional<std::string> MemoryFiles::contents(const std::string& hostName) const {
  auto file = files_.find(hostName);
  if (file == files_.end()) return std::nullopt;
  return file->second;
}

std::optional<std::string> MemoryFiles::beingWritten(const std::string& hostName) const {
  auto hidden = writing_.find(hostName);
  if (hidden == writing_.end()) return std::nullopt;
  return contents(hidden->second);
}

std::vector<std::string> MemoryFiles::entries() const {
  std::set<std::string> all(directories_);
  for (const auto& [name, bytes] : files_) all.insert(name);
  return {all.begin(), all.end()};
}

void MemoryFiles::failBlockWrite(int writeNumber, FileFailure kind) {
  writeFaults_[writeNumber] = kind;
}

void MemoryFiles::failBlockWritesFrom(int writeNumber, FileFailure kind) {
  writeFaultsFrom_ = std::make_pair(writeNumber, kind);
}

void MemoryFiles::failCreate(const std::string& hostName, FileFailure kind) {
  createFaults_[hostName] = kind;
}

void MemoryFiles::failOpen(const std::string& hostName, FileFailure kind) {
  openFaults_[hostName] = kind;
}

void MemoryFiles::failRead(const std::string& hostName, int blockIndex, FileFailure kind) {
  readFaults_[{hostName, blockIndex}] = kind;
}

const HostNameIndex& MemoryFiles::index() const {
  if (!index_) {
    HostNameScan scan([this](const std::string& entry) { return exists(entry); });
    for (const auto& [entry, bytes] : files_) scan.add(entry);
    for (const std::string& entry : directories_) scan.add(entry);
    index_ = scan.finish();
  }
  return *index_;
}

// The directory entry a name leads to, by the rule the Linux directory uses, a file or a
// subdirectory being an entry; the plain host name when no entry matches.
std::string MemoryFiles::resolve(const ShortFileName& name) const {
  std::optional<std::string> entry = findHostEntry(
      name, [this](const std::string& spelling) { return exists(spelling); },
      [this]() -> const HostNameIndex& { return index(); });
  return entry ? *entry : hostName(name);
}

FileFailure MemoryFiles::openForReading(const ShortFileName& name,
                                        std::unique_ptr<HostFile>& file) {
  std::string target = resolve(name);
  if (name.device != ShortFileName::Device::none || !isPlainHostName(target))
    return FileFailure::notFound;
  if (auto fault = openFaults_.find(target); fault != openFaults_.end()) return fault->second;
  auto found = files_.find(target);
  if (found == files_.end()) return FileFailure::notFound;  // missing, or a subdirectory
  auto opened = std::make_unique<MemoryFile>(*this, target, found->second);
  file = documentTexts_ ? documentTexts_(std::move(opened), found->second) : std::move(opened);
  return FileFailure::none;
}

std::optional<std::string> MemoryFiles::firstChunkOf(const ShortFileName& name, bool& whole) {
  std::unique_ptr<HostFile> file;
  if (openForReading(name, file) != FileFailure::none) return std::nullopt;
  const auto* asBytes = dynamic_cast<const MemoryFile*>(file.get());
  if (asBytes == nullptr) return std::nullopt;  // read as a document's text
  return asBytes->firstChunk(whole);
}

std::string MemoryFiles::hiddenNameFor(const std::string& target) const {
  for (int number = 1;; ++number) {
    std::string hidden = "." + target + "." + std::to_string(number);
    if (!exists(hidden)) return hidden;
  }
}

// A file is written to replace exactly its name, as on Linux; the old file stays until then.
FileFailure MemoryFiles::createForWriting(const ShortFileName& name,
                                          std::unique_ptr<HostFile>& file) {
  std::string target = hostName(name);
  if (name.device != ShortFileName::Device::none || !isPlainHostName(target)) {
    return FileFailure::cannotCreate;
  }
  // A failed create leaves the old file as it was.
  if (auto fault = createFaults_.find(target); fault != createFaults_.end()) return fault->second;
  if (directories_.count(target) != 0) return FileFailure::cannotCreate;
  std::string hidden = hiddenNameFor(target);
  put(hidden, std::string());
  writing_[target] = hidden;
  created_.push_back(target);
  file = std::make_unique<MemoryFile>(*this, hidden, std::string(), target);
  return FileFailure::none;
}

bool MemoryFiles::sameFile(const ShortFileName& written, const ShortFileName& open) {
  return hostName(written) == resolve(open);
}

}  // namespace kolp
