/*
 * Looks only at the first characters after leading spaces: "c:\x" and "c:/x" count as paths, "c:x"
 * and "c:" do not, nor does an empty title.
 */
#include "platform/linux/formats/file_path_title.h"

namespace kolp {

bool isFilePathTitle(std::string_view title) {
  const std::size_t start = title.find_first_not_of(' ');
  if (start == std::string_view::npos) return false;
  title.remove_prefix(start);
  if (title.starts_with("\\\\")) return true;
  const char drive = title.empty() ? '\0' : title[0];
  const bool letter = (drive >= 'A' && drive <= 'Z') || (drive >= 'a' && drive <= 'z');
  return letter && title.size() >= 3 && title[1] == ':' && (title[2] == '\\' || title[2] == '/');
}

}  // namespace kolp
