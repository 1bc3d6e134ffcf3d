#pragma once
// Which symbolic links of a directory count as files of it. One rule, for the program's file
// layer and for kolpent's listing alike, so that DIRLIST names no link the program will not
// read: a link counts when it leads, by whatever path it spells, to a regular file that
// stands in this directory itself. A link to a file of a subdirectory or of any other
// directory, to a directory, a device or anything else, a dangling link and a loop of links
// do not count, and what they lead to is never opened.

#include <sys/stat.h>

#include <optional>
#include <string>

namespace kolp {

// The entry a counting link leads to: its name in the directory and its own status (no link).
struct LinkedFile {
  std::string entry;
  struct stat info;
};

// The regular file of the directory (open as directoryFd, any kind of descriptor) that the
// symbolic link `link`, an entry of that directory, leads to, through links of links if need
// be; nothing when the link does not count. Only the directories a link names are looked at
// (without being read); no file is opened.
std::optional<LinkedFile> linkedFile(int directoryFd, const std::string& link);

}  // namespace kolp
