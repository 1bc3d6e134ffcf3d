#include "kolpent/listing.h"

#include <algorithm>
#include <charconv>
#include <numeric>

#include "dos_names/long_name_column.h"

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

// The directory's entries and, when it does not hold one yet, DIRLIST: the listing stands in
// the directory by the time the program reads it, so it is listed as DOS lists the file its
// output goes to, empty, still being written. Counting it in also gives every other name the
// DOS name the program will derive for it ("dirlist" is DIRLIS~1). Entry number count() - 1
// is that DIRLIST then.
class ListedEntries {
 public:
  explicit ListedEntries(const ScannedDirectory& directory) : directory_(directory) {
    const HostEntries& entries = directory.entries;
    std::size_t i = 0;
    while (i < entries.size() && entries.name(i) != dirlistName) ++i;
    addsDirlist_ = i == entries.size();
  }
  std::uint32_t count() const {
    return static_cast<std::uint32_t>(directory_.entries.size() + (addsDirlist_ ? 1 : 0));
  }
  bool isAddedDirlist(std::uint32_t i) const { return i == directory_.entries.size(); }
  std::string_view name(std::uint32_t i) const {
    return isAddedDirlist(i) ? dirlistName : directory_.entries.name(i);
  }
  HostEntry::Kind kind(std::uint32_t i) const {
    return isAddedDirlist(i) ? HostEntry::Kind::file : directory_.entries.kind(i);
  }
  ListedEntry listed(std::uint32_t i, const DosColumns& columns) const {
    DosName dosName = dosNameIn(columns);
    const bool directory = kind(i) == HostEntry::Kind::directory;
    const std::uint64_t size = isAddedDirlist(i) ? 0 : directory_.entries.fileSize(i);
    const EntryStamp stamp = isAddedDirlist(i) ? directory_.selfStamp : directory_.entries.stamp(i);
    const std::string_view longName = isAliasOf(dosName, name(i)) ? name(i) : std::string_view();
    return {std::move(dosName), directory, size, stamp, longName};
  }

 private:
  const ScannedDirectory& directory_;
  bool addsDirlist_ = false;
};

// An entry the listing shows, under its DOS name.
struct NamedEntry {
  DosColumns columns;
  std::uint32_t entry;
};

// The DOS names of the entries, in bytewise order of the host names, with the aliases of the
// earlier listing kept. An entry whose line cannot show its long name is found by the program
// through the rule alone, so it keeps the rule's alias; the line is made to tell, exactly as
// it will be written. DOS knows only files and directories; a pipe or a device would make the
// program wait for ever when it opens the name, so such entries are left out, though their
// names count in the name rule as every name of the directory does.
std::vector<NamedEntry> namedEntries(const ListedEntries& entries, const EarlierAliases& earlier) {
  std::vector<std::uint32_t> byName(entries.count());
  std::iota(byName.begin(), byName.end(), 0u);
  std::sort(byName.begin(), byName.end(),
            [&](std::uint32_t a, std::uint32_t b) { return entries.name(a) < entries.name(b); });
  std::vector<DosColumns> columns;
  {
    std::vector<std::string_view> names;
    names.reserve(byName.size());
    for (std::uint32_t i : byName) names.push_back(entries.name(i));
    const auto foundByRuleAlone = [&](std::size_t k, const DosColumns& alias) {
      const std::uint32_t entry = byName[k];
      if (entries.kind(entry) == HostEntry::Kind::other) return false;
      return longNameOnLine(entryLine(entries.listed(entry, alias))) != entries.name(entry);
    };
    columns = earlier.empty() ? dosColumnsOf(names)
                              : dosColumnsKeeping(names, earlier.aliasesOf(names), foundByRuleAlone);
  }
  std::vector<NamedEntry> named;
  named.reserve(byName.size());
  for (std::size_t k = 0; k < byName.size(); ++k) {
    if (columns[k] == noDosColumns || entries.kind(byName[k]) == HostEntry::Kind::other) continue;
    named.push_back({columns[k], byName[k]});
  }
  return named;
}

// The lines before the entries in the directory command's output, and the two dot entries.
std::vector<std::string> headLines(const ScannedDirectory& directory) {
  return {"", volumeLine(), directoryLine(directory.path), "",
          entryLine({{".", ""}, true, 0, directory.selfStamp}),
          entryLine({{"..", ""}, true, 0, directory.parentStamp})};
}

// The two dot entries count as entries of the summary.
std::uint64_t summaryCount(const std::vector<NamedEntry>& named) { return named.size() + 2; }

}  // namespace

HostEntries::HostEntries(std::initializer_list<HostEntry> entries) {
  for (const HostEntry& entry : entries) add(entry);
}

void HostEntries::add(std::string_view name, HostEntry::Kind kind, std::uint64_t size, const EntryStamp& stamp) {
  records_.push_back({size, names_.size(), stamp.year, static_cast<std::uint8_t>(stamp.month),
                      static_cast<std::uint8_t>(stamp.day), static_cast<std::uint8_t>(stamp.hour),
                      static_cast<std::uint8_t>(stamp.minute), static_cast<std::uint32_t>(name.size()), kind});
  names_.append(name);
}

EntryStamp HostEntries::stamp(std::size_t i) const {
  const Record& r = records_[i];
  return {r.year, r.month, r.day, r.hour, r.minute};
}

HostEntry HostEntries::operator[](std::size_t i) const {
  return {std::string(name(i)), kind(i), fileSize(i), stamp(i)};
}

void EarlierAliases::read(std::string_view bytes) {
  constexpr std::string_view lineEnds("\r\n\x1a", 3);
  while (!textEnded_ && !bytes.empty()) {
    const std::size_t end = std::min(bytes.find_first_of(lineEnds), bytes.size());
    const std::string_view part = bytes.substr(0, end);
    const std::size_t room = longestWholeLine - line_.size();
    line_.append(part.substr(0, room));
    if (part.size() > room) lineTooLong_ = true;
    if (end == bytes.size()) return;
    takeLine();
    textEnded_ = bytes[end] == '\x1a';
    bytes.remove_prefix(end + 1);
  }
}

void EarlierAliases::takeLine() {
  if (!lineTooLong_) {
    if (std::optional<std::string_view> longName = longNameOnLine(line_)) {
      DosColumns alias;
      std::copy_n(line_.begin(), alias.size(), alias.begin());
      claims_.push_back({names_.size(), static_cast<std::uint32_t>(longName->size()), alias});
      names_.append(*longName);
    }
  }
  line_.clear();
  lineTooLong_ = false;
}

void EarlierAliases::finish() {
  if (!textEnded_) takeLine();
  textEnded_ = true;
  const auto byName = [this](const Claim& a, const Claim& b) {
    const std::string_view x = nameOf(a), y = nameOf(b);
    return x != y ? x < y : a.alias < b.alias;
  };
  std::sort(claims_.begin(), claims_.end(), byName);
  const auto same = [this](const Claim& a, const Claim& b) { return nameOf(a) == nameOf(b) && a.alias == b.alias; };
  claims_.erase(std::unique(claims_.begin(), claims_.end(), same), claims_.end());
  // Each claim now once: a name or an alias met twice was given twice.
  std::vector<bool> doubtful(claims_.size(), false);
  for (std::size_t i = 1; i < claims_.size(); ++i) {
    if (nameOf(claims_[i]) == nameOf(claims_[i - 1])) doubtful[i] = doubtful[i - 1] = true;
  }
  std::vector<std::uint32_t> byAlias(claims_.size());
  std::iota(byAlias.begin(), byAlias.end(), 0u);
  std::sort(byAlias.begin(), byAlias.end(), [this](std::uint32_t a, std::uint32_t b) {
    return claims_[a].alias < claims_[b].alias;
  });
  for (std::size_t i = 1; i < byAlias.size(); ++i) {
    if (claims_[byAlias[i]].alias == claims_[byAlias[i - 1]].alias) {
      doubtful[byAlias[i]] = doubtful[byAlias[i - 1]] = true;
    }
  }
  std::size_t kept = 0;
  for (std::size_t i = 0; i < claims_.size(); ++i) {
    if (!doubtful[i]) claims_[kept++] = claims_[i];
  }
  claims_.resize(kept);
}

// Both in bytewise order of the names, so one walk through each.
std::vector<DosColumns> EarlierAliases::aliasesOf(std::span<const std::string_view> sortedHostNames) const {
  std::vector<DosColumns> aliases(sortedHostNames.size(), noDosColumns);
  std::size_t next = 0;
  for (std::size_t k = 0; k < sortedHostNames.size() && next < claims_.size(); ++k) {
    while (next < claims_.size() && nameOf(claims_[next]) < sortedHostNames[k]) ++next;
    if (next < claims_.size() && nameOf(claims_[next]) == sortedHostNames[k]) aliases[k] = claims_[next].alias;
  }
  return aliases;
}

std::string entryLine(const ListedEntry& entry) {
  const DosColumns columns = columnsOf(entry.name);
  std::string line(columns.begin(), columns.end());
  line += sizeField(entry);
  line += "  ";
  line += dateField(entry.stamp);
  line += "  ";
  line += timeField(entry.stamp);
  if (!entry.longName.empty()) addLongName(line, entry.longName);
  return line;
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

std::vector<std::string> listingLines(const ScannedDirectory& directory, const EarlierAliases& earlier) {
  const ListedEntries entries(directory);
  const std::vector<NamedEntry> named = namedEntries(entries, earlier);
  std::vector<std::string> lines = headLines(directory);
  for (const NamedEntry& n : named) lines.push_back(entryLine(entries.listed(n.entry, n.columns)));
  lines.push_back(summaryLine(summaryCount(named), directory.bytesFree));
  return lines;
}

bool dosSortsBefore(std::string_view a, std::string_view b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return foldedLess(static_cast<unsigned char>(x), static_cast<unsigned char>(y));
  });
}

void sortLikeDosSort(std::vector<std::string>& lines) {
  std::stable_sort(lines.begin(), lines.end(),
                   [](const std::string& a, const std::string& b) { return dosSortsBefore(a, b); });
}

// The entries' lines are sorted by their first 12 columns alone: no two entries have the same
// DOS name, so two of their lines always differ there, and compare there as whole lines do.
// The few other lines are merged in where they sort. Each line is made once, right where it
// is written.
std::string dirlistBytes(const ScannedDirectory& directory, const EarlierAliases& earlier) {
  const ListedEntries entries(directory);
  std::vector<NamedEntry> named = namedEntries(entries, earlier);
  std::sort(named.begin(), named.end(), [](const NamedEntry& a, const NamedEntry& b) {
    return dosSortsBefore({a.columns.data(), a.columns.size()}, {b.columns.data(), b.columns.size()});
  });
  std::vector<std::string> others = headLines(directory);
  others.push_back(summaryLine(summaryCount(named), directory.bytesFree));
  sortLikeDosSort(others);

  // Room for the longest the lines can be: each with its CR LF, and a long name after it.
  std::size_t room = 1;
  for (const std::string& line : others) room += line.size() + 2;
  for (const NamedEntry& n : named) room += longNameColumn + 1 + entries.name(n.entry).size();
  std::string bytes;
  bytes.reserve(room);
  auto write = [&bytes](std::string_view line) {
    bytes += line;
    bytes += "\r\n";
  };
  std::size_t nextOther = 0;
  for (const NamedEntry& n : named) {
    const std::string line = entryLine(entries.listed(n.entry, n.columns));
    while (nextOther < others.size() && !dosSortsBefore(line, others[nextOther])) write(others[nextOther++]);
    write(line);
  }
  while (nextOther < others.size()) write(others[nextOther++]);
  // DOS text files end in a Ctrl-Z; it also keeps the program from reading the zero bytes
  // that complete the last 128-byte block as one more, empty, listing line.
  bytes += '\x1a';
  return bytes;
}

}  // namespace kolp
