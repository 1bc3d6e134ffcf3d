#include "platform/host_names.h"

#include <cstring>
#include <utility>

namespace kolp {

namespace {

// The length of one part of the columns without its trailing blanks.
std::size_t trimmedLength(const char* part, std::size_t count) {
  while (count > 0 && part[count - 1] == ' ') --count;
  return count;
}

}  // namespace

std::string hostName(const ShortFileName& name) {
  const char* columns = name.columns.data();
  std::size_t base = trimmedLength(columns, 8);
  std::size_t extension = trimmedLength(columns + 8, 3);
  char host[12];
  std::memcpy(host, columns, base);
  std::size_t length = base;
  if (extension > 0) {
    host[length++] = '.';
    std::memcpy(host + length, columns + 8, extension);
    length += extension;
  }
  return std::string(host, length);
}

bool isPlainHostName(const std::string& name) {
  if (name.empty() || name.find('/') != std::string::npos) return false;
  return name[0] != '.' || (name.size() > 1 && (name.size() > 2 || name[1] != '.'));
}

std::string withLetters(std::string_view name, bool capitals) {
  std::string spelt(name);
  for (char& c : spelt) {
    if (capitals && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (!capitals && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return spelt;
}

const std::string* HostNameIndex::listedAs(const std::string& capitals) const {
  auto found = listed_.find(capitals);
  return found == listed_.end() ? nullptr : &found->second;
}

HostNameScan::HostNameScan(std::function<bool(const std::string&)> exists) : exists_(std::move(exists)) {}

// A name of the 8 + 3 form in one letter case is found by its spellings, unless another
// spelling of it stands beside it: the DOS names then give one of the two an alias.
void HostNameScan::add(const std::string& entry) {
  const std::string capitals = withLetters(entry, true);
  const bool oneCase = entry == capitals || entry == withLetters(entry, false);
  if (!fitsDosForm(entry) || !oneCase || entry.find('~') != std::string::npos) {
    unusual_.insert(entry);
  } else if (entry != capitals && exists_(capitals)) {
    unusual_.insert(entry);  // a name in small letters beside its capitals
    unusual_.insert(capitals);
  }
}

// The other spellings of a name in mixed letter case take part in its DOS name, and the
// index keeps each name the DOS names list otherwise than the entry is spelt.
HostNameIndex HostNameScan::finish() {
  for (const std::string& name : std::vector<std::string>(unusual_.begin(), unusual_.end())) {
    if (!fitsDosForm(name)) continue;
    for (bool capitals : {true, false}) {
      if (std::string spelt = withLetters(name, capitals); exists_(spelt)) unusual_.insert(spelt);
    }
  }
  HostNameIndex index;
  const DosNameTable table({unusual_.begin(), unusual_.end()});
  for (const DosNameTable::Entry& entry : table.entries()) {
    if (std::string listed = entry.dosName.text(); listed != entry.hostName) {
      index.listed_.emplace(std::move(listed), entry.hostName);
    }
  }
  return index;
}

std::optional<std::string> findHostEntry(const ShortFileName& name,
                                         const std::vector<std::string>& entries) {
  const std::set<std::string> names(entries.begin(), entries.end());
  auto exists = [&names](const std::string& entry) { return names.count(entry) != 0; };
  HostNameScan scan(exists);
  for (const std::string& entry : names) scan.add(entry);
  const HostNameIndex index = scan.finish();
  return findHostEntry(name, exists, [&index]() -> const HostNameIndex& { return index; });
}

}  // namespace kolp
