#pragma once
// The DOS name each entry of a Linux directory is listed under. kolpent writes DIRLIST with
// these names and the program's file layer turns a listed name back into its host file, so
// both must derive them from the same directory in the same way: this is the one place.
//
// - A name of the 8.3 form (1 to 8 name characters, optionally one dot and 1 to 3 extension
//   characters, each one DOS allows in a name) is listed as itself in capitals.
// - Any other name gets a short alias: a basis of up to six characters, "~" and a number, and
//   up to three characters of its last extension ("Quarterly report.final.txt" is
//   QUARTE~1.TXT). A letter that is not ASCII is spelled as the descriptions spell it
//   ("réunion café.txt" is REUNIO~1.TXT); "_" stands for what has no ASCII spelling or is a
//   character DOS does not take in a name.
// - Names whose DOS names would be equal (also names that differ only in letter case) are
//   told apart: the first in bytewise order keeps the plain form, which is the one in
//   capitals where there is one, and the others get aliases.
// - Names beginning with a dot are hidden files; they get no DOS name.

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kolp {

// A DOS name split into its parts: 1 to 8 name characters and 0 to 3 extension characters.
struct DosName {
  std::string base;
  std::string extension;
  // "BASE.EXT", or "BASE" for a name without an extension, as the file layers build it.
  std::string text() const;
  bool operator==(const DosName&) const = default;
};

// A DOS name as the first 12 columns of a listing line show it: the name in columns 1 to 8
// and the extension in 10 to 12, each filled out with blanks, a blank between. All blanks
// stand for no name.
using DosColumns = std::array<char, 12>;
inline constexpr DosColumns noDosColumns{' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};

DosColumns columnsOf(const DosName& name);
// The DOS name in the columns of a listing's name field: each part without its filling blanks.
DosName dosNameIn(const DosColumns& columns);

// True when the host name already has the 8.3 form (in any letter case).
bool fitsDosForm(std::string_view hostName);

// The DOS names of one directory's entries by the rule above: `sortedHostNames` are all the
// names it holds, in bytewise order, each once. Gives the columns of each name, in the same
// order; noDosColumns for a hidden file, and for a name left without an alias (more than
// 9,999,999 names of one basis).
std::vector<DosColumns> dosColumnsOf(std::span<const std::string_view> sortedHostNames);

// The DOS names of dosColumnsOf for a directory listed before, with the aliases of the earlier
// listing kept: `earlier` gives, for each name, the alias that listing gave it (noDosColumns
// for none). The names take their DOS names in this order:
//   1. a name of the 8.3 form whose name in capitals no other name has taken first, that name,
//      as dosColumnsOf gives it: a real 8.3 name always wins its own name;
//   2. a name that a reader can find again only by the rule, never by its long name on its
//      line (`foundByRuleAlone(i, alias)`, told the alias the rule gives name i), that alias;
//   3. a name the earlier listing gave an alias that is still one of its aliases, and that no
//      name has taken before, that alias again;
//   4. every other name a new alias, in bytewise order of the names, the first number of its
//      basis that no name has taken.
// So only the names new to the directory (and those whose alias went to another) get new
// aliases, and the same directory and earlier listing always give the same names. With no
// earlier alias at all it is dosColumnsOf.
std::vector<DosColumns> dosColumnsKeeping(
    std::span<const std::string_view> sortedHostNames, std::span<const DosColumns> earlier,
    const std::function<bool(std::size_t, const DosColumns&)>& foundByRuleAlone);

// True when the DOS name the rule gave the host name is an alias, not the name in capitals.
bool isAliasOf(const DosName& listed, std::string_view hostName);

// True when the DOS name has the form of one of the aliases the rule can give the host name:
// its basis (shortened to make room for the number), "~" and a number, its extension.
bool hasAliasFormOf(const DosName& listed, std::string_view hostName);

// True when the host name's own extension (after its last dot), spelled as an alias spells
// it, is longer than the three columns of a DOS extension: "holiday.dates" is HOLIDA~1.DAT,
// but not a data file.
bool hasLongExtension(std::string_view hostName);

// The DOS names of one directory's entries. Build it from the names the directory holds
// (in any order, as read); the names it lists are in bytewise order of the host names.
class DosNameTable {
 public:
  struct Entry {
    std::string hostName;
    DosName dosName;
  };

  explicit DosNameTable(std::vector<std::string> hostNames);

  // Every entry that has a DOS name, in bytewise order of the host names.
  const std::vector<Entry>& entries() const { return entries_; }
  // The DOS name of a host entry, or nothing for a hidden file or a name not in the table.
  std::optional<DosName> dosNameOf(std::string_view hostName) const;
  // The host entry that a DOS name ("NAME.EXT" or "NAME") leads to: an entry of exactly that
  // name first, so that a listing made on a real DOS machine works unchanged; then the entry
  // listed under that DOS name, without regard to letter case.
  std::optional<std::string> resolve(std::string_view dosName) const;

 private:
  std::vector<std::string> hostNames_;  // every name, sorted, for the exact match
  std::vector<Entry> entries_;
  std::unordered_map<std::string, std::size_t> byHostName_;
  std::unordered_map<std::string, std::size_t> byDosText_;
};

// DosNameTable(entries).resolve(dosName), for a single look-up.
std::optional<std::string> resolveDosName(const std::vector<std::string>& entries,
                                          std::string_view dosName);

}  // namespace kolp
