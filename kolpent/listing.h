#pragma once
// DIRLIST as kolpent writes it: the DOS directory command's output for one directory, one entry
// a line, sorted by whole lines the way the DOS sort filter sorts them, in a PC text file.
//
// A file entry:        "LINK     EXE    43988   7-07-86  12:00p"
// Under an alias:      "QUARTE~1 TXT     5382   1-11-24  12:15a Quarterly report.final.txt"
// A subdirectory:      "LETTERS      <DIR>      7-15-23   9:23a"
// Headers and summary: " Volume in drive C has no label", " Directory of  C:\home\ann",
//                      "       13 File(s)     35840 bytes free"

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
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
  enum class Kind : std::uint8_t { file, directory, other };
  std::string name;
  Kind kind = Kind::other;
  std::uint64_t size = 0;
  EntryStamp stamp;
};

// The entries of one directory, held compactly: the names one after the other in one piece of
// storage and the rest of each entry in a few bytes, so that a directory of a million names
// costs little more than the bytes of its names.
class HostEntries {
 public:
  HostEntries() = default;
  HostEntries(std::initializer_list<HostEntry> entries);
  void add(std::string_view name, HostEntry::Kind kind, std::uint64_t size, const EntryStamp& stamp);
  void add(const HostEntry& entry) { add(entry.name, entry.kind, entry.size, entry.stamp); }

  std::size_t size() const { return records_.size(); }
  bool empty() const { return records_.empty(); }
  std::string_view name(std::size_t i) const { return {names_.data() + records_[i].nameStart, records_[i].nameLength}; }
  HostEntry::Kind kind(std::size_t i) const { return records_[i].kind; }
  std::uint64_t fileSize(std::size_t i) const { return records_[i].size; }
  EntryStamp stamp(std::size_t i) const;
  // Entry i as a whole.
  HostEntry operator[](std::size_t i) const;

 private:
  struct Record {
    std::uint64_t size;
    std::size_t nameStart;
    std::int32_t year;
    std::uint8_t month, day, hour, minute;
    std::uint32_t nameLength;
    HostEntry::Kind kind;
  };
  std::string names_;
  std::vector<Record> records_;
};

// Everything a listing shows of one directory.
struct ScannedDirectory {
  std::string path;  // the absolute Linux path
  EntryStamp selfStamp;
  EntryStamp parentStamp;
  HostEntries entries;  // every name but "." and "..", in any order
  std::uint64_t bytesFree = 0;
};

// The aliases an earlier DIRLIST of the directory gave long names, so that a new listing can
// give each name the alias it had (see dosColumnsKeeping): taken from the lines that carry a
// long name in the form kolpent writes it (dos_names/long_name_column.h), the only lines that
// tell which file an alias was. A listing made by DOS or written by hand holds none. It is
// held compactly, the names one after the other in one piece of storage.
class EarlierAliases {
 public:
  // Takes the next bytes of the earlier listing, in pieces of any size: its lines end in CR LF,
  // a CR or a line feed, and a Ctrl-Z ends its text. A line longer than the program reads as
  // one line holds no long name.
  void read(std::string_view bytes);
  // Once all is read: a name given two aliases, or an alias given to two names, is kept for
  // none of them, as such a listing does not tell which file an older printout meant.
  void finish();
  bool empty() const { return claims_.empty(); }
  std::size_t size() const { return claims_.size(); }
  // For each of the names (in bytewise order), the alias the earlier listing gave it, or
  // noDosColumns. After finish.
  std::vector<DosColumns> aliasesOf(std::span<const std::string_view> sortedHostNames) const;

 private:
  struct Claim {
    std::size_t nameStart;
    std::uint32_t nameLength;
    DosColumns alias;
  };
  std::string_view nameOf(const Claim& claim) const { return {names_.data() + claim.nameStart, claim.nameLength}; }
  void takeLine();
  std::string line_;
  bool lineTooLong_ = false;
  bool textEnded_ = false;
  std::string names_;
  std::vector<Claim> claims_;
};

// One line of the listing for an entry: name in columns 1 to 8, extension in 10 to 12, then
// the size (or <DIR>), the date m-dd-yy and the time h:mma/p; for an entry listed under an
// alias, its long name from column 41 (see dos_names/long_name_column.h).
struct ListedEntry {
  DosName name;
  bool isDirectory = false;
  std::uint64_t size = 0;
  EntryStamp stamp;
  std::string_view longName = {};  // the host name, when the name is its alias
};

std::string entryLine(const ListedEntry& entry);
std::string volumeLine();
std::string directoryLine(std::string_view linuxPath);
std::string summaryLine(std::uint64_t entryCount, std::uint64_t bytesFree);

// The lines in the order the directory command prints them: an empty line, the two header
// lines, an empty line, "." and "..", one line per listed entry (DIRLIST among them, also
// before it is written), the summary line.
// The entries' DOS names are given by dosColumnsKeeping, with the aliases of `earlier` kept.
std::vector<std::string> listingLines(const ScannedDirectory& directory,
                                      const EarlierAliases& earlier = EarlierAliases());

// True when line a comes before line b as the DOS sort filter orders whole lines: a to z
// count as A to Z, every other byte by its code.
bool dosSortsBefore(std::string_view a, std::string_view b);

// Sorts whole lines as the DOS sort filter does; lines that compare equal keep their order.
void sortLikeDosSort(std::vector<std::string>& lines);

// The bytes of DIRLIST: the lines of listingLines, sorted as sortLikeDosSort sorts them, each
// ended by CR LF, and one Ctrl-Z. Made without holding the lines one by one: the room it takes
// is the bytes themselves and a few dozen bytes a name.
std::string dirlistBytes(const ScannedDirectory& directory, const EarlierAliases& earlier = EarlierAliases());

}  // namespace kolp
