#pragma once
// A file written to take the place of one entry of a directory, which it does only once it
// is whole: it is made without a name in the directory (O_TMPFILE), so that nothing of it is
// ever left behind, however the program ends; when it is complete it is given a hidden name
// beside the entry (a dot first, so that listings leave it out; never over anything already
// standing there) and renamed over the entry in one step. Until then the entry stays exactly
// as it was. Where the file system cannot make a file without a name (FAT, NFS, ...), it is
// made under the hidden name from the start, and removed when it is let go before.
//
// It takes the permission bits of the regular file the entry holds when it is made, and that
// file's group where this user may give it that group; beside no such file it gets 0666 less
// the umask, as any new file. Whatever stands under the name, a symbolic link included, is
// replaced by the rename, never followed.
//
// The file may also be written by one program and named by another it starts (kolpent's
// DIRLIST, which kolp names): the first lets it go under its hidden name, the second takes it
// over by that name.

#include <sys/stat.h>
#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace kolp {

// The hidden name a replacement of `entry` made by process `pid` takes at its attempt
// `attempt` (0 first, then on while the names made are taken): ".ENTRY.PID.ATTEMPT".
std::string hiddenNameOf(std::string_view entry, pid_t pid, int attempt);
// The process whose replacement of `entry` a name is the hidden name of, as hiddenNameOf
// spells them and nothing else (no sign, no leading zero, an attempt that is made); nothing
// for any other name.
std::optional<pid_t> hiddenNameMaker(std::string_view entry, std::string_view name);

// Removes `name` from the directory when it is what a replacement of `entry` left behind: a
// process killed outright (SIGKILL, a power cut) between the hidden name and the rename
// leaves that name, which nothing else ever removes. Only a regular file under a hidden name
// of `entry` (hiddenNameMaker) whose process no longer exists goes. A process of that number
// that runs (this one among them, and one of another user) keeps it, even one that got the
// number of a process long gone: its number may have come round again, and the file then
// goes at a later run, once that process has ended. The numbers are those of this system's
// processes. True when the name was removed.
bool removeIfLeftOver(int directoryFd, std::string_view entry, const char* name);

class ReplacementFile {
 public:
  ReplacementFile() = default;
  // Removes the hidden file unless it has taken the entry's name.
  ~ReplacementFile();
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;
  ReplacementFile(ReplacementFile&& other) noexcept;
  ReplacementFile& operator=(ReplacementFile&&) = delete;

  // How the file is made: without a name where the file system can, or under the hidden
  // name from the start (as where it cannot).
  enum class Start { unnamed, hidden };

  // Makes the file in the directory to replace `entry` and opens it for writing into `fd`,
  // which the caller then owns and keeps open until the file has taken the name or is let
  // go. 0, or the errno that tells why it cannot be made: an entry that is a directory
  // cannot be replaced (EISDIR).
  int create(int directoryFd, const std::string& entry, int& fd, Start start = Start::unnamed);
  // The status of the regular file the entry held when the hidden file was made (a reader of
  // the entry finds that file until the rename), or nothing.
  const std::optional<struct stat>& replaced() const { return replaced_; }
  // Gives the file its hidden name if it has none yet and renames it over the entry; its data
  // should be on the disk first. `first`, when given, is done once the file has its hidden
  // name and right before the rename, so that another file takes its name in the same step:
  // when it fails (an errno), this file does not take the name either. 0, or errno.
  int takeName(const std::function<int()>& first = {});

  // For a file that another program is to give its name: gives it its hidden name if it has
  // none yet, and lets it go under that name, which is no longer removed here. The hidden
  // name, or nothing (errno set) when it cannot be given.
  std::optional<std::string> keepHidden();
  // Takes over a file that keepHidden let go beside `entry` under the name `hidden`, so that
  // takeName gives it the entry's name, and the file is removed when it is let go before.
  // 0, or the errno that tells why: ENOENT, or EINVAL for a hidden name not of this form, or
  // for anything but a regular file under it.
  int adopt(int directoryFd, const std::string& entry, const std::string& hidden);
  // True when the name is one this file's hidden names have for the entry:
  // "." ENTRY "." PROCESS-ID "." ATTEMPT, the numbers in decimal digits.
  static bool isHiddenNameFor(const std::string& entry, const std::string& name);

 private:
  // Makes the file under a hidden name that no entry holds yet; 0 or errno.
  int createHidden(mode_t mode, int& fd);
  // Gives the unnamed file a hidden name that no entry holds yet; 0 or errno.
  int linkHidden();
  std::string hiddenName(int attempt) const;

  int directoryFd_ = -1;
  std::string entry_;
  int unnamedFd_ = -1;  // the caller's descriptor of the file while it has no name
  std::string hidden_;  // empty when there is no hidden file to remove
  std::optional<struct stat> replaced_;
};

}  // namespace kolp
