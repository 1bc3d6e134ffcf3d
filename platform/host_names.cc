#include "platform/host_names.h"

#include <cstring>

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
  if (!name.hostEntry.empty()) {
    if (isPlainHostName(name.hostEntry) && exact_.count(name.hostEntry) != 0) return name.hostEntry;
    return std::nullopt;
  }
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
