#pragma once
// A ZIP archive read through libzip from a document's bytes, by position: only its directory
// and the members asked for are read, each no further than maxMemberBytes uncompressed. An
// archive whose directory, at its end, is lost (a file cut short, a download broken off) is
// read from its members' own headers, from the start on, as far as the file goes: zlib
// inflates what a member holds, and a member the file ends inside gives what it held so far.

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
  // The archive in these bytes (which must outlive it), or nothing when neither its
  // directory nor a member's header at its start can be read.
  static std::unique_ptr<ZipArchive> open(DocumentBytes& bytes);
  ~ZipArchive();
  ZipArchive(const ZipArchive&) = delete;
  ZipArchive& operator=(const ZipArchive&) = delete;

  // Hands the uncompressed bytes of the member of that name to `take`, a piece at a time,
  // until `take` answers false, the member ends, or maxMemberBytes have been handed. False
  // when there is no such member or it cannot be read (an encrypted one, say); a member that
  // fails part way has had its first pieces handed.
  bool read(const char* name, const std::function<bool(std::string_view piece, bool last)>& take);

  // The names of the members, in the order of the archive's directory (or of their headers,
  // in an archive read without its directory).
  std::vector<std::string> memberNames();
  // The whole uncompressed content of a member, or nothing when there is no such member, it
  // cannot be read, or it holds maxMemberBytes or more (a bomb is never inflated further).
  std::optional<std::string> wholeMember(const char* name);

 private:
  struct Archive;
  class LocalMembers;
  explicit ZipArchive(std::unique_ptr<Archive> archive);
  explicit ZipArchive(std::unique_ptr<LocalMembers> members);
  std::unique_ptr<Archive> archive_;       // read through its directory
  std::unique_ptr<LocalMembers> members_;  // or else through its members' own headers
};

}  // namespace kolp
