#pragma once
// DIRLIST as kolpent writes it: the DOS directory command's output for one directory, one entry
// a line, sorted by whole lines the way the DOS sort filter sorts them, in a PC text file.
//
// A file entry:        "LINK     EXE    43988   7-07-86  12:00p"
// A subdirectory:      "LETTERS      <DIR>      7-15-23   9:23a"
// Headers and summary: " Volume in drive C has no label", " Directory of  C:\home\ann",
//                      "       13 File(s)     35840 bytes free"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dos_names/dos_names.h"

namespace kolp {

// An entry's last change in local time, as DOS shows it.
struct EntryStamp {
  int year = 1980;
  int month = 1;
  int day = 1;
  int hour = 0;
  int minute = 0;
};

// One name the directory holds, as the scan finds it.
struct HostEntry {
  enum class Kind { file, directory, other };
  std::string name;
  Kind kind = Kind::other;
  std::uint64_t size = 0;
  EntryStamp stamp;
};

// Everything a listing shows of one directory.
struct ScannedDirectory {
  std::string path;  // the absolute Linux path
  EntryStamp selfStamp;
  EntryStamp parentStamp;
  std::vector<HostEntry> entries;  // every name but "." and "..", in any order
  std::uint64_t bytesFree = 0;
};

// One line of the listing for an entry: name in columns 1 to 8, extension in 10 to 12, then
// the size (or <DIR>), the date m-dd-yy and the time h:mma/p.
struct ListedEntry {
  DosName name;
  bool isDirectory = false;
  std::uint64_t size = 0;
  EntryStamp stamp;
};

std::string entryLine(const ListedEntry& entry);
std::string volumeLine();
std::string directoryLine(std::string_view linuxPath);
std::string summaryLine(std::uint64_t entryCount, std::uint64_t bytesFree);

// The lines in the order the directory command prints them: an empty line, the two header
// lines, an empty line, "." and "..", one line per listed entry (DIRLIST among them, also
// before it is written), the summary line.
std::vector<std::string> listingLines(const ScannedDirectory& directory);

// Sorts whole lines as the DOS sort filter does: a to z count as A to Z, every other byte by
// its code; lines that compare equal keep their order.
void sortLikeDosSort(std::vector<std::string>& lines);

// The bytes of DIRLIST: the sorted lines, each ended by CR LF, and one Ctrl-Z.
std::string dirlistBytes(const ScannedDirectory& directory);

}  // namespace kolp
