#pragma once
// The program's files on Linux: the files of one host directory, the process's working
// directory in the program. Every drive letter names that same directory. Only the files of
// the directory itself are read or written, and of anything but a regular file no more than
// one 4 KiB chunk is ever read. A name read is found by the name rule (host_names.h): it is
// matched exactly first, then without regard to the case of ASCII letters, then as the DOS
// alias of a long name; a name written is exactly that name.

#include <sys/stat.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/expected_documents.h"
#include "platform/host_files.h"
#include "platform/host_names.h"
#include "platform/linux/files/document_read_ahead.h"

namespace kolp {

// The host's words for one failure: what was being done, to which entry, and errno's text
// (or a text of the program's own where no errno tells it). Nothing until a failure is noted.
struct FailureNote {
  const char* action = nullptr;  // "cannot open", "cannot create", "cannot read", ...
  std::string entry;
  int error = 0;
  const char* detail = nullptr;  // said instead of errno's text when set
  std::string text() const;
};

class LinuxFiles : public HostFiles {
 public:
  // The directory is opened once here; if it cannot be, every open reports the drive not ready.
  explicit LinuxFiles(const std::string& directory = ".");
  ~LinuxFiles() override;
  LinuxFiles(const LinuxFiles&) = delete;
  LinuxFiles& operator=(const LinuxFiles&) = delete;

  FileFailure openForReading(const ShortFileName& name, std::unique_ptr<HostFile>& file) override;
  FileFailure createForWriting(const ShortFileName& name, std::unique_ptr<HostFile>& file) override;
  bool sameFile(const ShortFileName& written, const ShortFileName& open) override;
  std::string failureReason() const override;

  // How often the directory has been scanned for a match without regard to case.
  int directoryScans() const { return directoryScans_; }

  // Reads ahead, on worker threads, the documents `expected` foretells, which it asks for as
  // documents are opened; the pass opens each document as it would without (see
  // document_read_ahead.h). The tests may wrap the workers' reader in one of their own.
  using ReaderWrapper = std::function<std::unique_ptr<DocumentReader>(std::unique_ptr<DocumentReader>)>;
  void readAhead(ExpectedDocuments& expected, const ReadAheadSettings& settings,
                 const ReaderWrapper& wrap = nullptr);

 private:
  // The entry a name leads to, by the name rule, or nothing. `info` is the entry's own status
  // (a link is not followed).
  std::optional<std::string> resolve(const ShortFileName& name, struct stat& info);
  bool entryExists(const std::string& entry, struct stat& info) const;
  // The index of the name rule, made by one scan of the directory at first use.
  const HostNameIndex& nameIndex();

  // The failures of an open or a create, noted with the host's words for them.
  FileFailure directoryUnavailable();
  FileFailure cannotCreate(const std::string& entry, int error);

  // The read-ahead (in linux_files.cc, after the rest): the workers' side of the name rule,
  class AheadReader;
  // the document read ahead under this name, when it is the next one expected,
  bool takeReadAhead(const ShortFileName& name, std::unique_ptr<HostFile>& file);
  // and the window topped up with the documents foretold next.
  void expectMore();
  // The open of a document by the pass itself.
  FileFailure openDocument(const ShortFileName& name, std::unique_ptr<HostFile>& file);

  std::string directory_;
  int directoryFd_ = -1;
  int directoryError_ = 0;  // why the directory could not be opened
  FailureNote lastFailure_;
  std::optional<HostNameIndex> index_;
  int directoryScans_ = 0;
  std::unique_ptr<DocumentReadAhead> readAhead_;
  ExpectedDocuments* expected_ = nullptr;
  bool expecting_ = false;  // the forecast opens DIRLIST through these files
  std::size_t readAheadWindow_ = 0;
  std::vector<ShortFileName> comingNext_;  // foretold, not yet taken by the window
};

}  // namespace kolp
