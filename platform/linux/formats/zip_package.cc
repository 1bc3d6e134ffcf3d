/*
 * Serves archive members as in-memory streams; lookup by index goes through lookup by name, so
 * both share its checks.
 */
#include "platform/linux/formats/zip_package.h"

#include <algorithm>
#include <optional>

namespace kolp {

bool ZipPackage::existsSubStream(const char* name) {
  // The null test must come first, because std::find compares each std::string with the pointer.
  return name != nullptr && std::find(names_.begin(), names_.end(), name) != names_.end();
}

librevenge::RVNGInputStream* ZipPackage::getSubStreamByName(const char* name) {
  if (!existsSubStream(name)) return nullptr;
  std::optional<std::string> content = archive_.wholeMember(name);
  if (!content || content->empty()) return nullptr;
  return new librevenge::RVNGStringStream(reinterpret_cast<const unsigned char*>(content->data()),
                                          static_cast<unsigned>(content->size()));
}

librevenge::RVNGInputStream* ZipPackage::getSubStreamById(unsigned id) {
  // With three names, id 2 is the last one looked up and id 3 gives null.
  return id < names_.size() ? getSubStreamByName(names_[id].c_str()) : nullptr;
}

}  // namespace kolp
