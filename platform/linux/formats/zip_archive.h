#pragma once
// A ZIP archive read through libzip from a document's bytes, by position: only its directory
// and the members asked for are read, each no further than maxMemberBytes uncompressed.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/linux/formats/document_bytes.h"

namespace kolp {

class ZipArchive {
 public:
  // The archive in these bytes (which must outlive it), or nothing when libzip cannot read
  // them as one.
  static std::unique_ptr<ZipArchive> open(DocumentBytes& bytes);
  ~ZipArchive();
  ZipArchive(const ZipArchive&) = delete;
  ZipArchive& operator=(const ZipArchive&) = delete;

  // Hands the uncompressed bytes of the member of that name to `take`, a piece at a time,
  // until `take` answers false, the member ends, or maxMemberBytes have been handed. False
  // when there is no such member or it cannot be read (an encrypted one, say); a member that
  // fails part way has had its first pieces handed.
  bool read(const char* name, const std::function<bool(std::string_view piece, bool last)>& take);

  // The names of the members, in the order of the archive's directory.
  std::vector<std::string> memberNames();
  // The whole uncompressed content of a member, or nothing when there is no such member, it
  // cannot be read, or it holds maxMemberBytes or more (a bomb is never inflated further).
  std::optional<std::string> wholeMember(const char* name);

 private:
  struct Archive;
  explicit ZipArchive(std::unique_ptr<Archive> archive);
  std::unique_ptr<Archive> archive_;
};

}  // namespace kolp
