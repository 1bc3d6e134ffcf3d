#include "platform/host_names.h"

namespace kolp {

namespace {

std::string trimmedPart(const ShortFileName& name, int first, int count) {
  std::string part(name.columns.begin() + first, name.columns.begin() + first + count);
  part.erase(part.find_last_not_of(' ') + 1);
  return part;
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
  if (exact_.insert(entry).second) dosNames_.reset();
}

void HostNameIndex::remove(const std::string& entry) {
  if (exact_.erase(entry) != 0) dosNames_.reset();
}

std::optional<std::string> HostNameIndex::find(const ShortFileName& name) const {
  std::string wanted = hostName(name);
  if (exact_.count(wanted) != 0) return wanted;
  if (!dosNames_) dosNames_.emplace(std::vector<std::string>(exact_.begin(), exact_.end()));
  return dosNames_->resolve(wanted);
}

std::optional<std::string> findHostEntry(const ShortFileName& name,
                                         const std::vector<std::string>& entries) {
  return HostNameIndex(entries).find(name);
}

}  // namespace kolp
