#include "platform/host_names.h"

namespace kolp {

namespace {

std::string trimmedPart(const ShortFileName& name, int first, int count) {
  std::string part(name.columns.begin() + first, name.columns.begin() + first + count);
  part.erase(part.find_last_not_of(' ') + 1);
  return part;
}

// Only the ASCII letters are folded: the codes above 127 are PC characters whose case the
// host knows nothing about.
std::string foldedName(const std::string& entry) {
  std::string folded = entry;
  for (char& c : folded) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return folded;
}

}  // namespace

std::string hostName(const ShortFileName& name) {
  std::string base = trimmedPart(name, 0, 8);
  std::string extension = trimmedPart(name, 8, 3);
  if (extension.empty()) return base;
  return base + "." + extension;
}

bool isPlainHostName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

HostNameIndex::HostNameIndex(const std::vector<std::string>& entries) {
  for (const std::string& entry : entries) add(entry);
}

void HostNameIndex::add(const std::string& entry) {
  exact_.insert(entry);
  byFoldedName_[foldedName(entry)].insert(entry);
}

void HostNameIndex::remove(const std::string& entry) {
  if (exact_.erase(entry) == 0) return;
  auto group = byFoldedName_.find(foldedName(entry));
  group->second.erase(entry);
  if (group->second.empty()) byFoldedName_.erase(group);
}

std::optional<std::string> HostNameIndex::find(const ShortFileName& name) const {
  std::string wanted = hostName(name);
  if (exact_.count(wanted) != 0) return wanted;
  auto group = byFoldedName_.find(foldedName(wanted));
  if (group == byFoldedName_.end()) return std::nullopt;
  return *group->second.begin();
}

std::optional<std::string> findHostEntry(const ShortFileName& name,
                                         const std::vector<std::string>& entries) {
  return HostNameIndex(entries).find(name);
}

}  // namespace kolp
