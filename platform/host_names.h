#pragma once
// How a ShortFileName meets the names of a host directory. Both host file layers (the Linux
// directory and the in-memory one of the tests) use these rules, so they find the same files.

#include <optional>
#include <set>
#include <string>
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

// The names of one directory, indexed for the lookup rule below. Built once from a directory
// scan and kept up to date as the program creates files, so that a pass over many documents
// costs one scan of the directory.
class HostNameIndex {
 public:
  HostNameIndex() = default;
  explicit HostNameIndex(const std::vector<std::string>& entries);
  void add(const std::string& entry);
  void remove(const std::string& entry);

  // The directory entry that a ShortFileName opens: the entry spelt exactly like its host
  // name if there is one, otherwise the entry listed under that DOS name (see dos_names.h),
  // without regard to the case of ASCII letters. That covers the capitals of a short
  // lower-case name and the aliases of long names, derived by the rule kolpent lists them
  // by, so the choice never depends on the order of the directory scan. A name that carries
  // its host entry leads to that entry alone. Nothing when none matches.
  std::optional<std::string> find(const ShortFileName& name) const;

 private:
  std::set<std::string> exact_;
  // The DOS names of the entries, made again only after the entries have changed.
  mutable std::optional<DosNameTable> dosNames_;
};

// The lookup rule over a plain list of directory entry names.
std::optional<std::string> findHostEntry(const ShortFileName& name,
                                         const std::vector<std::string>& entries);

}  // namespace kolp
