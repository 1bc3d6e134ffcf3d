#include "platform/linux/formats/zip_archive.h"

#include <zip.h>

#include <algorithm>
#include <array>

#include "platform/linux/formats/document_limits.h"

namespace kolp {

namespace {

// libzip reads the archive through this source: the document's bytes by position, so the
// archive's directory at its end is found without reading what lies before it.
struct ByteSource {
  DocumentBytes& bytes;
  zip_uint64_t at = 0;
  zip_error_t error{};
};

zip_int64_t sourceCall(void* data, void* into, zip_uint64_t length, zip_source_cmd_t command) {
  auto& s = *static_cast<ByteSource*>(data);
  switch (command) {
    case ZIP_SOURCE_OPEN:
      s.at = 0;
      return 0;
    case ZIP_SOURCE_READ: {
      std::optional<std::size_t> got =
          s.bytes.readAt(s.at, std::span(static_cast<std::uint8_t*>(into), static_cast<std::size_t>(length)));
      if (!got) {
        zip_error_set(&s.error, ZIP_ER_READ, 0);
        return -1;
      }
      s.at += *got;
      return static_cast<zip_int64_t>(*got);
    }
    case ZIP_SOURCE_CLOSE:
      return 0;
    case ZIP_SOURCE_STAT: {
      auto* stat = ZIP_SOURCE_GET_ARGS(zip_stat_t, into, length, &s.error);
      if (stat == nullptr) return -1;
      zip_stat_init(stat);
      stat->size = s.bytes.size();
      stat->valid |= ZIP_STAT_SIZE;
      return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR:
      return zip_error_to_data(&s.error, into, length);
    case ZIP_SOURCE_FREE:
      return 0;
    case ZIP_SOURCE_SEEK: {
      zip_int64_t at = zip_source_seek_compute_offset(s.at, s.bytes.size(), into, length, &s.error);
      if (at < 0) return -1;
      s.at = static_cast<zip_uint64_t>(at);
      return 0;
    }
    case ZIP_SOURCE_TELL:
      return static_cast<zip_int64_t>(s.at);
    case ZIP_SOURCE_SUPPORTS:
      return ZIP_SOURCE_SUPPORTS_SEEKABLE;
    default:
      zip_error_set(&s.error, ZIP_ER_OPNOTSUPP, 0);
      return -1;
  }
}

}  // namespace

struct ZipArchive::Archive {
  explicit Archive(DocumentBytes& bytes) : source{bytes} { zip_error_init(&source.error); }
  ~Archive() {
    if (zip != nullptr) zip_discard(zip);
    zip_error_fini(&source.error);
  }
  ByteSource source;
  zip_t* zip = nullptr;
};

ZipArchive::ZipArchive(std::unique_ptr<Archive> archive) : archive_(std::move(archive)) {}
ZipArchive::~ZipArchive() = default;

std::unique_ptr<ZipArchive> ZipArchive::open(DocumentBytes& bytes) {
  auto archive = std::make_unique<Archive>(bytes);
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_function_create(sourceCall, &archive->source, &error);
  if (source != nullptr) {
    archive->zip = zip_open_from_source(source, ZIP_RDONLY, &error);
    // An archive that did not open leaves its source to its maker.
    if (archive->zip == nullptr) zip_source_free(source);
  }
  zip_error_fini(&error);
  if (archive->zip == nullptr) return nullptr;
  return std::unique_ptr<ZipArchive>(new ZipArchive(std::move(archive)));
}

bool ZipArchive::read(const char* name, const std::function<bool(std::string_view, bool)>& take) {
  zip_file_t* member = zip_fopen(archive_->zip, name, 0);
  if (member == nullptr) return false;
  std::array<char, 16384> piece;
  std::size_t handed = 0;
  bool more = true;
  while (more) {
    const std::size_t room = std::min(piece.size(), maxMemberBytes - handed);
    zip_int64_t got = room == 0 ? 0 : zip_fread(member, piece.data(), room);
    if (got < 0) break;
    handed += static_cast<std::size_t>(got);
    const bool last = got == 0;
    more = take(std::string_view(piece.data(), static_cast<std::size_t>(got)), last) && !last;
  }
  zip_fclose(member);
  return true;
}

std::vector<std::string> ZipArchive::memberNames() {
  std::vector<std::string> names;
  const zip_int64_t count = zip_get_num_entries(archive_->zip, 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    const char* name = zip_get_name(archive_->zip, static_cast<zip_uint64_t>(i), 0);
    if (name != nullptr) names.emplace_back(name);
  }
  return names;
}

std::optional<std::string> ZipArchive::wholeMember(const char* name) {
  std::string content;
  bool whole = false;
  const bool found = read(name, [&](std::string_view piece, bool last) {
    content += piece;
    whole = last;
    return true;
  });
  if (!found || !whole || content.size() >= maxMemberBytes) return std::nullopt;
  return content;
}

}  // namespace kolp
