#pragma once
// An in-memory directory for tests: host name -> bytes, with faults on demand. Names
// read are found by the name rule the Linux files use (exact first, then without regard to
// case, then by the aliases of long names); a name written is exactly that name. A file
// created for writing is written under a hidden name of its own beside it (".CATALOG.1") and
// takes its name when it is kept; let go unkept, it is removed. Every file reads as its own
// bytes, unless the files are told how the host reads a document as its text.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/host_files.h"
#include "platform/host_names.h"

namespace kolp {

class MemoryFiles : public HostFiles {
 public:
  // How the host reads a document as its text: the file of these bytes, opened as its bytes,
  // made the file that reads as its text, or given back as it is.
  using DocumentTexts = std::function<std::unique_ptr<HostFile>(std::unique_ptr<HostFile> file, const std::string& bytes)>;

  // Puts a file (replacing one of that name).
  void put(const std::string& hostName, std::string bytes);
  // Puts a subdirectory: it is listed but cannot be opened as a file.
  void putDirectory(const std::string& hostName);
  void remove(const std::string& hostName);
  bool exists(const std::string& hostName) const;
  // The bytes of a file as they stand now (only whole blocks for a file being written).
  std::optional<std::string> contents(const std::string& hostName) const;
  // The whole blocks written so far by the open file made to replace that name, or nothing.
  std::optional<std::string> beingWritten(const std::string& hostName) const;
  // Every entry of the directory, files and subdirectories, in byte order.
  std::vector<std::string> entries() const;
  // Host names created for writing, in order: the names the files were made to take.
  const std::vector<std::string>& created() const { return created_; }

  // Faults. Block writes are counted over all files from 1 since the start.
  void failBlockWrite(int writeNumber, FileFailure kind);
  // Every block write from this number on fails (a disk that stays full).
  void failBlockWritesFrom(int writeNumber, FileFailure kind);
  void failCreate(const std::string& hostName, FileFailure kind);
  void failOpen(const std::string& hostName, FileFailure kind);
  // Reading block number `blockIndex` (from 0) of that file fails.
  void failRead(const std::string& hostName, int blockIndex, FileFailure kind);
  // A read of many blocks hands out at most this many (1, the start: one block a read). The
  // blocks before a failing one are handed out, and the failure comes at the read after.
  void serveBlocksAtOnce(int most) { blocksAtOnce_ = most; }
  // Documents read as their text from now on, as `texts` makes it.
  void readDocumentsWith(DocumentTexts texts) { documentTexts_ = std::move(texts); }
  // The first chunk (base/file_chunk.h) that a read of the name opens as the file stands
  // now, and whether it holds all of the file, as the Linux files read it ahead of the pass:
  // nothing for a name that opens no file, a file read as a document's text, or one a read
  // of whose first chunk is set to fail.
  std::optional<std::string> firstChunkOf(const ShortFileName& name, bool& whole);
  int blockWrites() const { return blockWrites_; }
  // Reads made, of one block or of many.
  int blockReads() const { return blockReads_; }

  FileFailure openForReading(const ShortFileName& name, std::unique_ptr<HostFile>& file) override;
  FileFailure createForWriting(const ShortFileName& name, std::unique_ptr<HostFile>& file) override;
  bool sameFile(const ShortFileName& written, const ShortFileName& open) override;

 private:
  // Implementation details are the fake's own.
  friend class MemoryFile;
  std::string resolve(const ShortFileName& name) const;
  // A hidden name beside the target that no entry has yet.
  std::string hiddenNameFor(const std::string& target) const;
  // The index of the name rule, made by a scan of the entries as they stand.
  const HostNameIndex& index() const;
  std::map<std::string, std::string> files_;
  std::set<std::string> directories_;
  mutable std::optional<HostNameIndex> index_;  // made again after the entries change
  std::vector<std::string> created_;
  std::map<std::string, std::string> writing_;  // name to replace -> hidden entry written
  std::map<int, FileFailure> writeFaults_;
  std::optional<std::pair<int, FileFailure>> writeFaultsFrom_;
  std::map<std::string, FileFailure> createFaults_;
  std::map<std::string, FileFailure> openFaults_;
  std::map<std::pair<std::string, int>, FileFailure> readFaults_;
  int blockWrites_ = 0;
  int blockReads_ = 0;
  int blocksAtOnce_ = 1;
  DocumentTexts documentTexts_;
};

}  // namespace kolp
