/*
 * Adopts an already written hidden listing at construction and renames it later on request,
 * through one directory descriptor held open in between.
 */
#include "platform/linux/files/pending_listing.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace kolp {

bool PendingListing::isItsName(const std::string& name) {
  return ReplacementFile::isHiddenNameFor(listingEntry, name);
}

PendingListing::Directory::Directory(const std::string& path)
    : fd(::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)) {}

PendingListing::Directory::~Directory() {
  if (fd >= 0) ::close(fd);
}

PendingListing::PendingListing(const std::string& directory, const std::string& hiddenName)
    : directory_(directory), hidden_(hiddenName) {
  // The throw still destroys the members already built, which closes the directory.
  if (!isItsName(hiddenName)) throw std::invalid_argument("not a name of a new listing: " + hiddenName);
  // A failure here is kept, not thrown; takeName() returns it.
  adopted_ = directory_.fd < 0 ? errno : file_.adopt(directory_.fd, entry_, hidden_);
}

int PendingListing::takeName() {
  if (named_) return 0;
  if (adopted_ != 0) return adopted_;
  const int error = file_.takeName();
  // Set only after success, so a failed rename leaves nameOnDisk() on the hidden name.
  if (error == 0) named_ = true;
  return error;
}

}  // namespace kolp
