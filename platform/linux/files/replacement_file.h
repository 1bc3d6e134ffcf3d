#pragma once
// A file written to take the place of one entry of a directory, which it does only once it
// is whole: it is made under a hidden name beside the entry (a dot first, so that listings
// leave it out; made with O_EXCL, so nothing already standing under that name is opened),
// renamed over the entry in one step when it is complete, and removed when it is let go
// before. Until then the entry stays exactly as it was.
//
// It takes the permission bits of the regular file the entry holds when it is made, and that
// file's group where this user may give it that group; beside no such file it gets 0666 less
// the umask, as any new file. Whatever stands under the name, a symbolic link included, is
// replaced by the rename, never followed.

#include <sys/stat.h>

#include <optional>
#include <string>

namespace kolp {

class ReplacementFile {
 public:
  ReplacementFile() = default;
  // Removes the hidden file unless it has taken the entry's name.
  ~ReplacementFile();
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;
  ReplacementFile(ReplacementFile&& other) noexcept;
  ReplacementFile& operator=(ReplacementFile&&) = delete;

  // Makes the hidden file beside `entry` in the directory and opens it for writing into
  // `fd`, which the caller then owns. 0, or the errno that tells why it cannot be made: an
  // entry that is a directory cannot be replaced (EISDIR).
  int create(int directoryFd, const std::string& entry, int& fd);
  // The status of the regular file the entry held when the hidden file was made (a reader of
  // the entry finds that file until the rename), or nothing.
  const std::optional<struct stat>& replaced() const { return replaced_; }
  // Renames the hidden file over the entry; its data should be on the disk first. 0, or errno.
  int takeName();

 private:
  int directoryFd_ = -1;
  std::string entry_;
  std::string hidden_;  // empty when there is no hidden file to remove
  std::optional<struct stat> replaced_;
};

}  // namespace kolp
