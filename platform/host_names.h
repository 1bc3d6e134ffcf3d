#pragma once
// How a ShortFileName meets the names of a host directory: the one name rule. Both host file
// layers (the Linux directory and the in-memory one of the tests) find their files by it, each
// with its own test of whether a spelling is an entry of the directory, so they find the same
// files.

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "dos_names/dos_names.h"
#include "platform/host_files.h"

namespace kolp {

// The host name a ShortFileName stands for: the name part and the extension part without
// their trailing blanks, joined by "." when the extension is not empty. README, two blanks,
// TXT gives "README.TXT"; README with a blank extension gives "README". The drive plays no part.
std::string hostName(const ShortFileName& name);

// Whether a host name can only mean a file of the directory itself: not empty, no "/", and
// neither "." nor "..". Any other name opens nothing, so a listing line can never reach
// outside the directory.
bool isPlainHostName(const std::string& name);

// The name with its ASCII letters in capitals, or in small letters: only they have a case
// for the name rule.
std::string withLetters(std::string_view name, bool capitals);

// The entries of one directory that the name rule cannot find by their spellings alone, each
// under the DOS name it is listed by (see dos_names.h): names not of the 8 + 3 form, names in
// mixed letter case, names with a "~", and names in small letters beside their capitals.
// Names of the 8 + 3 form in one letter case are found by their spellings and cost no memory.
class HostNameIndex {
 public:
  // The entry listed under this DOS name (in capitals) when that is not the entry's own
  // spelling in capitals or in small letters; nothing otherwise.
  const std::string* listedAs(const std::string& capitals) const;

 private:
  friend class HostNameScan;
  std::unordered_map<std::string, std::string> listed_;
};

// The one scan of a directory that makes its index: each entry is added as it is read, in
// any order. `exists` is the directory's own test of whether it holds an entry of exactly a
// spelling; the scan asks it about the other spellings of the names it meets.
class HostNameScan {
 public:
  explicit HostNameScan(std::function<bool(const std::string&)> exists);
  void add(const std::string& entry);
  HostNameIndex finish();

 private:
  std::function<bool(const std::string&)> exists_;
  std::set<std::string> unusual_;  // the entries the index must know of
};

// The directory entry that a ShortFileName opens: the first spelling for which `exists`
// holds, in this order. The entry spelt exactly like its host name comes first, then the one
// spelt in capitals, then the entry the index lists under the name in capitals (a name in
// mixed letter case, the alias of a long name, or one of two spellings of a name), then the
// one spelt in small letters: the order in which the DOS names are handed to the spellings
// of a name, capitals sorting first, so that the choice never depends on the order of the
// directory scan and a name finds the entry kolpent lists under it. A name that carries its
// host entry leads to that entry alone. Nothing when none matches, or for a name that is not
// plain.
//
// `exists` is asked about each spelling in turn; it may do the work of finding the file
// there (the Linux files open it). `index` gives the directory's HostNameIndex, and is asked
// only when the spellings in one letter case have failed, so that a pass whose names are all
// spelt as on the disk never scans the directory.
template <typename Exists, typename Index>
std::optional<std::string> findHostEntry(const ShortFileName& name, Exists&& exists, Index&& index) {
  if (!name.hostEntry.empty()) {
    if (isPlainHostName(name.hostEntry) && exists(name.hostEntry)) return name.hostEntry;
    return std::nullopt;
  }
  const std::string exact = hostName(name);
  if (!isPlainHostName(exact)) return std::nullopt;
  if (exists(exact)) return exact;
  if (!fitsDosForm(exact)) return std::nullopt;
  const std::string capitals = withLetters(exact, true);
  if (capitals != exact && exists(capitals)) return capitals;
  const HostNameIndex& names = index();
  if (const std::string* listed = names.listedAs(capitals); listed != nullptr && exists(*listed)) {
    return *listed;
  }
  const std::string small = withLetters(exact, false);
  if (small != exact && exists(small)) return small;
  return std::nullopt;
}

// The rule over a plain list of directory entry names.
std::optional<std::string> findHostEntry(const ShortFileName& name,
                                         const std::vector<std::string>& entries);

}  // namespace kolp
