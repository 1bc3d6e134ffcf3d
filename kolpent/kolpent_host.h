#pragma once
// The Linux side of kolpent, the companion that lists a directory into DIRLIST and starts the
// program there: reading the directory, replacing DIRLIST, finding and starting kolp.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "kolpent/listing.h"

namespace kolp {

// A failure of kolpent's host work, with the message it shows on the error output.
struct KolpentFailure {
  std::string message;
};

// Reads the directory: every name but "." and "..", each with its kind, size and time of last
// change, and the free space of its file system. A symbolic link that leads to a regular file
// of the directory itself has the kind, size and time of that file; any other link, and a
// name that cannot be examined (removed meanwhile), is of kind other. A hidden file that a
// kolpent killed outright left of its DIRLIST is removed on the way, and not among them
// (removeIfLeftOver in platform/linux/files/replacement_file.h). Throws KolpentFailure when
// the directory does not exist or cannot be read.
ScannedDirectory scanDirectory(const std::string& path);

// What the DIRLIST that the directory holds tells of the aliases its names had, and, when it
// could not be read whole, a message saying so (after "kolpent: "). It is read only when it is
// a regular file, and of it at most `limit` bytes; a directory without one has nothing to
// tell. Never fails: a listing that cannot be read only gives its names new aliases.
struct EarlierListing {
  EarlierAliases aliases;
  std::optional<std::string> note;
};
EarlierListing readEarlierListing(const std::string& directory, std::uint64_t limit);

// How much of an earlier DIRLIST is read for a directory of that many entries: as much as
// kolpent can write for them (a line of at most 254 characters and its CR LF each), and 16 MiB
// more for the names gone since. So a listing too large to be one kolpent made, or a file of
// any size put under the name, costs at most that.
std::uint64_t earlierListingLimit(std::size_t entryCount);

// Writes the bytes of the new DIRLIST into a file beside DIRLIST in the directory, under a
// hidden name of its own (".DIRLIST.PID.N", PID this process's, which the kolp it becomes
// keeps), and returns that name. The kolp started next reads that file as DIRLIST and, once
// its pass is complete, renames it over DIRLIST together with its new CATALOG; a run that
// ends before removes it (platform/linux/files/pending_listing.h): so the DIRLIST beside a
// CATALOG is always the one it was made from. The file is on the disk whole, with the rights
// and, where this user may give it, the group of the DIRLIST it is to replace; a symbolic
// link planted as DIRLIST is replaced by the rename, not followed. Throws KolpentFailure when
// it cannot be written; nothing is left behind then, and an old DIRLIST stays as it was.
std::string writeNewDirlist(const std::string& directory, const std::string& bytes);

// The kolp to start: the one that stands beside the running kolpent, else the first
// executable "kolp" on the search path (a colon-separated list; an empty entry is the current
// directory). The result is an absolute path, or nothing when there is none.
std::optional<std::string> locateKolp(const std::string& besideDirectory,
                                      std::optional<std::string_view> searchPath);

// The directory of the running executable.
std::string runningProgramDirectory();

// Why the program cannot be started as kolp, or nothing when it can: it is run once as
// "kolp --version", which must end with status 0 and answer with "kolp " and its version.
// A file that the system cannot run (a wrong machine, a missing interpreter) shows here,
// before anything is written.
std::optional<std::string> whyKolpCannotStart(const std::string& program);

// Enters the directory and replaces this process by kolp (kolp --batch in batch mode, with
// --label=LABEL when there is a label; --listing=LISTING, the new DIRLIST's hidden name), with
// the terminal and everything else handed over, so kolp's exit status is kolpent's. Returns
// only by throwing KolpentFailure, after the new listing has been removed.
[[noreturn]] void startKolp(const std::string& program, const std::string& directory, bool batch,
                            const std::optional<std::string>& label, const std::string& listing);

// The whole of kolpent: kolpent [--batch] [--] [DIRECTORY], or --help, --version. Returns a
// non-zero status, after a message on the error output, when it cannot list the directory
// or start kolp; then nothing has been written.
int runKolpent(int argc, const char* const* argv);

}  // namespace kolp
