#pragma once
// The program's files on Linux: the files of one host directory, the process's working
// directory in the program. Every drive letter names that same directory. Only the files of
// the directory itself are read or written, and of anything but a regular file no more than
// one 4 KiB chunk is ever read; names are matched exactly first, then without regard to the
// case of ASCII letters, then as the DOS alias of a long name.

#include <sys/stat.h>

#include <memory>
#include <optional>
#include <string>

#include "platform/host_files.h"
#include "platform/host_names.h"
#include "platform/linux/name_filter.h"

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
  bool sameFile(const ShortFileName& a, const ShortFileName& b) override;
  std::string failureReason() const override;

  // How often the directory has been scanned for a match without regard to case.
  int directoryScans() const { return directoryScans_; }

 private:
  // The entry a name leads to: the exact host name when the directory has it, else one that
  // differs from it only in letter case, else nothing. `info` is the entry's own status
  // (a link is not followed).
  std::optional<std::string> resolve(const ShortFileName& name, struct stat& info);
  // The first spelling of the name, in the order of the name rule, for which `exists` holds.
  // A template rather than a std::function: it runs for every document of a pass.
  template <typename Exists>
  std::optional<std::string> resolveWith(const ShortFileName& name, Exists&& exists);
  bool entryExists(const std::string& entry, struct stat& info) const;
  // The name index, read on first use: of the mixed-case names only, or of every name when
  // `everyName` (read again once when a smaller one was read first).
  const HostNameIndex& names(bool everyName);
  int openBeneath(const std::string& entry, int flags);
  // False only when the directory, as read, held no entry of that name.
  bool mayHold(const std::string& entry) const;

  // The failures of an open or a create, noted with the host's words for them.
  FileFailure directoryUnavailable();
  FileFailure cannotCreate(const std::string& entry, int error);

  std::string directory_;
  int directoryFd_ = -1;
  int directoryError_ = 0;  // why the directory could not be opened
  FailureNote lastFailure_;
  std::optional<HostNameIndex> names_;
  bool namesComplete_ = false;  // names_ holds every entry, not only the mixed-case ones
  std::optional<NameFilter> filter_;  // made by the scan of the directory
  int directoryScans_ = 0;
  bool beneathWorks_ = true;  // the kernel resolves names held inside the directory
};

}  // namespace kolp
