#pragma once
// A ZIP archive as librevenge's structured stream, for a library that reads a package of
// members (libetonyek and Pages): its members are served from the archive through libzip,
// each whole and at most maxMemberBytes of it, so that a member that inflates without end
// is never inflated further (librevenge's own ZIP stream inflates a member whole, however
// large). The package itself holds no bytes of its own.

#include <librevenge-stream/librevenge-stream.h>

#include <string>
#include <vector>

#include "platform/linux/formats/zip_archive.h"

namespace kolp {

class ZipPackage : public librevenge::RVNGInputStream {
 public:
  // The archive must outlive the package and the streams it hands out.
  explicit ZipPackage(ZipArchive& archive) : archive_(archive), names_(archive.memberNames()) {}

  bool isStructured() override { return true; }
  unsigned subStreamCount() override { return static_cast<unsigned>(names_.size()); }
  const char* subStreamName(unsigned id) override { return id < names_.size() ? names_[id].c_str() : nullptr; }
  bool existsSubStream(const char* name) override;
  // A new stream of the member's content, which the caller owns; none for a member that is
  // missing, empty, unreadable or too large.
  librevenge::RVNGInputStream* getSubStreamByName(const char* name) override;
  librevenge::RVNGInputStream* getSubStreamById(unsigned id) override;

  const unsigned char* read(unsigned long, unsigned long& numBytesRead) override {
    numBytesRead = 0;
    return nullptr;
  }
  int seek(long offset, librevenge::RVNG_SEEK_TYPE) override { return offset == 0 ? 0 : -1; }
  long tell() override { return 0; }
  bool isEnd() override { return true; }

 private:
  ZipArchive& archive_;
  std::vector<std::string> names_;
};

}  // namespace kolp
