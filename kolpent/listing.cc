#include "kolpent/listing.h"

#include <algorithm>
#include <charconv>
#include <unordered_map>

namespace kolp {
namespace {

// The drive letter the Linux directory is shown on. The program's own file names carry no
// drive, so the letter is only for show.
constexpr char listedDrive = 'C';

// DOS paths are at most 64 characters; a longer Linux path keeps its last part, which says
// most about where the documents are.
constexpr std::size_t longestShownPath = 64;

constexpr std::string_view dirlistName = "DIRLIST";

std::string decimal(std::uint64_t n) {
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
  return std::string(digits, end);
}

std::string rightAligned(const std::string& s, std::size_t width) {
  return s.size() >= width ? s : std::string(width - s.size(), ' ') + s;
}

std::string leftAligned(const std::string& s, std::size_t width) {
  return s.size() >= width ? s : s + std::string(width - s.size(), ' ');
}

std::string twoDigits(int n) { return std::string(1, char('0' + n / 10 % 10)) + char('0' + n % 10); }

std::string dateField(const EntryStamp& s) {
  const int year = (s.year % 100 + 100) % 100;
  return rightAligned(decimal(static_cast<std::uint64_t>(s.month)), 2) + "-" + twoDigits(s.day) +
         "-" + twoDigits(year);
}

// Twelve-hour clock as DOS shows it: midnight is 12:00a, noon 12:00p.
std::string timeField(const EntryStamp& s) {
  const int hour = s.hour % 12 == 0 ? 12 : s.hour % 12;
  return rightAligned(decimal(static_cast<std::uint64_t>(hour)), 2) + ":" + twoDigits(s.minute) +
         (s.hour < 12 ? "a" : "p");
}

// The size stands right-aligned in columns 13 to 21; a wider one still stays apart from the
// extension by a blank.
// g++ 12 at -O3 reports that the copy inside a string insert at position 0 may overlap
// (-Wrestrict), for sizes no string can have: a false positive of that compiler (clang has
// no such warning), silenced here.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
#endif
std::string sizeField(const ListedEntry& e) {
  if (e.isDirectory) return " <DIR>   ";
  return " " + rightAligned(decimal(e.size), 8);
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

// A path character as the listing shows it: "/" becomes "\", and what a PC text line cannot
// show plainly (control bytes, a UTF-8 letter) becomes one "?", so that no line end or other
// control byte of a Linux name can split or change the header line.
// The insert at position 0 below meets the false positive of g++ 12 told at sizeField.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
#endif
std::string shownPath(std::string_view linuxPath) {
  std::string out;
  for (char c : linuxPath) {
    const auto code = static_cast<unsigned char>(c);
    if (code >= 0x80 && code <= 0xBF) continue;
    if (c == '/') {
      out += '\\';
    } else if (code < 0x20 || code >= 0x7F) {
      out += '?';
    } else {
      out += c;
    }
  }
  if (out.empty() || out[0] != '\\') out.insert(0, "\\");
  if (out.size() > longestShownPath) {
    out = "\\..." + out.substr(out.size() - (longestShownPath - 4));
  }
  return out;
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

bool foldedLess(unsigned char a, unsigned char b) {
  auto fold = [](unsigned char c) { return (c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c; };
  return fold(a) < fold(b);
}

}  // namespace

std::string entryLine(const ListedEntry& entry) {
  return leftAligned(entry.name.base, 8) + " " + leftAligned(entry.name.extension, 3) +
         sizeField(entry) + "  " + dateField(entry.stamp) + "  " + timeField(entry.stamp);
}

std::string volumeLine() {
  // A Linux directory has no volume label of the DOS kind.
  return std::string(" Volume in drive ") + listedDrive + " has no label";
}

std::string directoryLine(std::string_view linuxPath) {
  return std::string(" Directory of  ") + listedDrive + ":" + shownPath(linuxPath);
}

std::string summaryLine(std::uint64_t entryCount, std::uint64_t bytesFree) {
  // The line must begin with at least two blanks: that is how the program tells it from the
  // header lines, which it counts.
  const std::string count = decimal(entryCount);
  return rightAligned(count, std::max<std::size_t>(9, count.size() + 2)) + " File(s) " +
         rightAligned(decimal(bytesFree), 9) + " bytes free";
}

std::vector<std::string> listingLines(const ScannedDirectory& directory) {
  std::vector<HostEntry> entries = directory.entries;
  // DIRLIST stands in the directory by the time the program reads it, so it is listed as DOS
  // lists the file its output goes to: empty, still being written. Counting it in also gives
  // every other name the DOS name the program will derive for it ("dirlist" is DIRLIS~1).
  const auto hasDirlist = [](const HostEntry& e) { return e.name == dirlistName; };
  if (std::none_of(entries.begin(), entries.end(), hasDirlist)) {
    entries.push_back({std::string(dirlistName), HostEntry::Kind::file, 0, directory.selfStamp});
  }
  std::vector<std::string> names;
  std::unordered_map<std::string, const HostEntry*> byName;
  for (const auto& e : entries) {
    names.push_back(e.name);
    byName.emplace(e.name, &e);
  }
  const DosNameTable table(std::move(names));

  std::vector<std::string> lines = {"", volumeLine(), directoryLine(directory.path), ""};
  lines.push_back(entryLine({{".", ""}, true, 0, directory.selfStamp}));
  lines.push_back(entryLine({{"..", ""}, true, 0, directory.parentStamp}));
  std::uint64_t count = 2;
  for (const auto& named : table.entries()) {
    const HostEntry& host = *byName.at(named.hostName);
    // DOS knows only files and directories; a pipe or a device would make the program wait
    // for ever when it opens the name, so such entries are not listed.
    if (host.kind == HostEntry::Kind::other) continue;
    lines.push_back(entryLine({named.dosName, host.kind == HostEntry::Kind::directory,
                               host.size, host.stamp}));
    ++count;
  }
  lines.push_back(summaryLine(count, directory.bytesFree));
  return lines;
}

void sortLikeDosSort(std::vector<std::string>& lines) {
  std::stable_sort(lines.begin(), lines.end(), [](const std::string& a, const std::string& b) {
    return std::lexicographical_compare(
        a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
          return foldedLess(static_cast<unsigned char>(x), static_cast<unsigned char>(y));
        });
  });
}

std::string dirlistBytes(const ScannedDirectory& directory) {
  auto lines = listingLines(directory);
  sortLikeDosSort(lines);
  std::string bytes;
  for (const auto& line : lines) bytes += line + "\r\n";
  // DOS text files end in a Ctrl-Z; it also keeps the program from reading the zero bytes
  // that complete the last 128-byte block as one more, empty, listing line.
  bytes += '\x1a';
  return bytes;
}

}  // namespace kolp
