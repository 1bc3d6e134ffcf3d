#pragma once
// The Linux side of kolpent, the companion that lists a directory into DIRLIST and starts the
// program there: reading the directory, replacing DIRLIST, finding and starting kolp.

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

// Replaces DIRLIST in the directory by the bytes. They are written to a new file there (see
// platform/linux/files/replacement_file.h), which is renamed over DIRLIST once it holds them
// all, so a reader never sees half a listing and a symbolic link
// planted under the name is replaced, not followed; a DIRLIST replaced keeps its rights and,
// where this user may give it, its group. Throws KolpentFailure when DIRLIST cannot be
// written; nothing is left behind then, and an old DIRLIST stays as it was.
void replaceDirlist(const std::string& directory, const std::string& bytes);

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
// --label=LABEL when there is a label), with the terminal and everything else handed over, so
// kolp's exit status is kolpent's. Returns only by throwing KolpentFailure.
[[noreturn]] void startKolp(const std::string& program, const std::string& directory, bool batch,
                            const std::optional<std::string>& label = std::nullopt);

// The whole of kolpent: kolpent [--batch] [--] [DIRECTORY], or --help, --version. Returns a
// non-zero status, after a message on the error output, when it cannot list the directory
// or start kolp; then nothing has been written.
int runKolpent(int argc, const char* const* argv);

}  // namespace kolp
