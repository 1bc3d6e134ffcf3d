#pragma once
// The new DIRLIST that kolpent writes for a run of the program, under a hidden name beside the
// DIRLIST it is to replace (".DIRLIST.PID.N", see replacement_file.h), and names on kolp's
// command line. The run reads it wherever it reads DIRLIST (LinuxFiles::readListingFrom), and
// it takes the name DIRLIST in the same step as the new CATALOG takes its own, once the pass is
// complete: so the DIRLIST beside a CATALOG is always the one that CATALOG was made from, and a
// printed alias can be looked up in it. A run that ends before (a break, a signal, a run-time
// error) or never starts lets it go, and the earlier DIRLIST stays with the earlier CATALOG.

#include <atomic>
#include <string>

#include "platform/linux/files/replacement_file.h"

namespace kolp {

class PendingListing {
 public:
  static constexpr const char* listingEntry = "DIRLIST";
  // The file whose naming the listing's goes with.
  static constexpr const char* reportEntry = "CATALOG";

  // True for a name of the form kolpent gives the listing, a hidden name of the directory
  // itself: a command line can name nothing else.
  static bool isItsName(const std::string& name);

  // The listing under `hiddenName` in the directory (the current one for "."). A name not of
  // its form is refused (std::invalid_argument): the caller checks it first.
  PendingListing(const std::string& directory, const std::string& hiddenName);
  // Removes the listing unless it has taken the name DIRLIST.
  ~PendingListing() = default;
  PendingListing(const PendingListing&) = delete;
  PendingListing& operator=(const PendingListing&) = delete;

  // The name a read of DIRLIST opens: the hidden one until the listing has taken the name.
  // Safe on any thread. Only a regular file is ever read under the hidden name.
  const std::string& nameOnDisk() const { return named_ ? entry_ : hidden_; }
  bool named() const { return named_; }
  // Renames the listing over DIRLIST, once; 0, or errno. A listing that is not there (removed
  // meanwhile, never written) cannot take the name: ENOENT.
  int takeName();

 private:
  // The directory stays open until the file has been let go.
  struct Directory {
    explicit Directory(const std::string& path);
    ~Directory();
    Directory(const Directory&) = delete;
    Directory& operator=(const Directory&) = delete;
    int fd;
  };
  Directory directory_;
  std::string entry_ = listingEntry;
  std::string hidden_;
  int adopted_ = 0;  // 0, or why the file could not be taken over
  ReplacementFile file_;
  std::atomic<bool> named_ = false;
};

}  // namespace kolp
