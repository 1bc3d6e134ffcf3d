#pragma once
// The program's files on Linux: the files of one host directory, the process's working
// directory in the program. Every drive letter names that same directory. Only the files of
// the directory itself are read or written, and of anything but a regular file no more than
// one chunk is ever read. A name read is found by the name rule (host_names.h); a name
// written is exactly that name.

#include <sys/stat.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/host_files.h"
#include "platform/host_names.h"
#include "platform/linux/files/file_failures.h"
#include "platform/linux/files/pending_listing.h"
#include "platform/linux/files/versioned_files.h"

namespace kolp {

class LinuxFiles : public VersionedFiles {
 public:
  // The directory is opened once here; if it cannot be, every open reports the drive not ready
  // (or the host out of handles, when that is why).
  explicit LinuxFiles(const std::string& directory = ".");
  ~LinuxFiles() override;
  LinuxFiles(const LinuxFiles&) = delete;
  LinuxFiles& operator=(const LinuxFiles&) = delete;

  // Every file reads as its own bytes (documents/converting_files.h reads a document's text).
  FileFailure openForReading(const ShortFileName& name, std::unique_ptr<HostFile>& file) override;
  FileFailure openWithChunk(const ShortFileName& name, OpenedFile& opened) override;
  FileFailure createForWriting(const ShortFileName& name, std::unique_ptr<HostFile>& file) override;
  bool sameFile(const ShortFileName& written, const ShortFileName& open) override;
  std::string failureReason() const override;

  // The open in two halves, safe on several threads.
  std::optional<StartedOpen> startOpen(const ShortFileName& name) override;
  // The file made keeps its descriptor, which a reader process may be handed the document on.
  std::optional<ReadyDocument> finishOpen(StartedOpen started) override;
  // A document made ready by finishOpen that reads as its own bytes, and of which nothing is
  // read past its first chunk (it lies whole in it, or its first chunk is all the pass needs),
  // needs its descriptor no more: it goes.
  void letDescriptorGo(ReadyDocument& ready) override;
  std::optional<FileVersion> versionOf(const ShortFileName& name) override;

  // How often the directory has been scanned for a match without regard to case.
  int directoryScans() const { return directoryScans_; }

  // Reads the new listing kolpent wrote for this run wherever the program reads DIRLIST, and
  // gives it the name DIRLIST in the same step as the file written as CATALOG takes its name
  // (see pending_listing.h). The listing outlives these files.
  void readListingFrom(PendingListing& listing) { listing_ = &listing; }

 private:
  // The first half of every open: the entry the name leads to, found by the name rule, and
  // its file opened there. `throughLink` tells that a link led to it; a failure is noted.
  FileFailure findAndOpen(const ShortFileName& name, StartedOpen& found, bool& throughLink,
                          FailureReason& note);
  // The entry a name leads to, by the name rule, looked up without opening it. `info` is the
  // status of the file a read opens there: the entry's own, or that of the file of this
  // directory a link there leads to.
  std::optional<std::string> resolve(const ShortFileName& name, struct stat& info);
  bool entryExists(const std::string& entry, struct stat& info) const;
  // The entry a spelling stands for on the disk: the new listing's hidden name for DIRLIST
  // while the listing has not taken that name, else the spelling itself. The new listing is
  // never reached through a link: a link under its hidden name is no listing.
  const std::string& onDisk(const std::string& spelling) const;
  bool isPendingListing(const std::string& spelling) const;
  // The index of the name rule, made by one scan of the directory at first use.
  const HostNameIndex& nameIndex();
  HostNameIndex scanNames();

  // The failures of an open or a create, noted with the host's words for them.
  FileFailure directoryUnavailable();
  FileFailure cannotCreate(const std::string& entry, int error);

  std::string directory_;
  int directoryFd_ = -1;
  int directoryError_ = 0;  // why the directory could not be opened
  FailureReason lastFailure_;
  std::once_flag indexMade_;
  std::optional<HostNameIndex> index_;
  int directoryScans_ = 0;  // written within the once-call of indexMade_
  PendingListing* listing_ = nullptr;
  // Why the scan could not be made, when the host had no descriptor left for it; 0 else.
  std::atomic<int> scanShortage_{0};
};

}  // namespace kolp
