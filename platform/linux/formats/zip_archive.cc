#include "platform/linux/formats/zip_archive.h"

#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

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
    // Only the size is marked valid; a success here is answered with the size of the structure,
    // not with 0.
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
    // Nothing to release: the ByteSource is a member of Archive, not an allocation of libzip's.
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

std::uint32_t littleEndian(const std::uint8_t* bytes, int count) {
  std::uint32_t value = 0;
  for (int i = count; i-- > 0;) value = value << 8 | bytes[i];
  return value;
}

constexpr std::uint32_t localHeaderSignature = 0x04034b50;
constexpr std::uint32_t descriptorSignature = 0x08074b50;
constexpr std::size_t localHeaderBytes = 30;
// The most members an archive without ZIP64 holds.
constexpr std::size_t mostMembers = 65535;

struct Inflated {
  std::uint64_t consumed = 0;  // deflated bytes taken in
  bool streamEnded = false;    // the deflated data ended, whole
};

// Inflates the deflated data of `length` bytes from `offset` on, handing out what it gives, a
// piece at a time, until the data end, `take` answers false or a read fails.
Inflated inflateData(DocumentBytes& bytes, std::uint64_t offset, std::uint64_t length,
                     const std::function<bool(std::string_view)>& take) {
  z_stream z{};
  Inflated result;
  if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return result;
  std::array<std::uint8_t, 16384> in;
  std::array<char, 16384> out;
  std::uint64_t read = 0;
  for (;;) {
    if (z.avail_in == 0) {
      const std::size_t room = static_cast<std::size_t>(std::min<std::uint64_t>(in.size(), length - read));
      std::optional<std::size_t> got = room == 0 ? std::optional<std::size_t>(0) : bytes.readAt(offset + read, std::span(in).first(room));
      if (!got || *got == 0) break;
      read += *got;
      z.next_in = in.data();
      z.avail_in = static_cast<uInt>(*got);
    }
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    const int status = inflate(&z, Z_NO_FLUSH);
    const std::size_t made = out.size() - z.avail_out;
    if (made > 0 && !take(std::string_view(out.data(), made))) break;
    if (status == Z_STREAM_END) {
      result.streamEnded = true;
      break;
    }
    if (status != Z_OK && status != Z_BUF_ERROR) break;
  }
  result.consumed = z.total_in;
  inflateEnd(&z);
  return result;
}

}  // namespace

// The members of an archive as their own local headers give them, one after the other from
// the start: a header's signature, version, flags, method, time, date, CRC-32, the compressed
// and the uncompressed size, the lengths of the name and of the extra field, then the name,
// the extra field and the data. Flag 3 puts the sizes in a descriptor after the data instead:
// the end of such a member is found where its deflated data end. A member whose end cannot
// be found (one stored with a descriptor, one encrypted) ends the members read.
class ZipArchive::LocalMembers {
 public:
  explicit LocalMembers(DocumentBytes& bytes) : bytes_(bytes) {}

  // The members found from the start of the bytes; none when the bytes do not begin with one.
  void find() {
    const std::uint64_t size = bytes_.size();
    std::uint64_t at = 0;
    while (members_.size() < mostMembers) {
      std::array<std::uint8_t, localHeaderBytes> header;
      std::optional<std::size_t> got = bytes_.readAt(at, header);
      if (!got || *got < header.size() || littleEndian(header.data(), 4) != localHeaderSignature) return;
      const std::uint32_t flags = littleEndian(&header[6], 2);
      Member member{std::string(littleEndian(&header[26], 2), '\0'), 0, littleEndian(&header[8], 2), 0};
      const std::uint32_t storedSize = littleEndian(&header[18], 4);
      member.data = at + localHeaderBytes + member.name.size() + littleEndian(&header[28], 2);
      got = bytes_.readAt(at + localHeaderBytes, std::span(reinterpret_cast<std::uint8_t*>(member.name.data()), member.name.size()));
      if (!got || *got < member.name.size() || member.data > size || (flags & 1) != 0) return;
      const bool described = (flags & 8) != 0;
      if (!described && storedSize != 0xFFFFFFFF) {
        member.length = std::min<std::uint64_t>(storedSize, size - member.data);
      } else if (member.method == Z_DEFLATED && storedSize != 0xFFFFFFFF) {
        std::size_t made = 0;
        const Inflated inflated = inflateData(bytes_, member.data, size - member.data, [&](std::string_view piece) {
          made += piece.size();
          return made <= maxMemberBytes;
        });
        member.length = inflated.consumed;
        if (!inflated.streamEnded) {
          members_.push_back(std::move(member));
          return;
        }
      } else {
        return;
      }
      at = member.data + member.length;
      members_.push_back(std::move(member));
      if (at >= size) return;
      if (described) {
        std::array<std::uint8_t, 4> signature{};
        got = bytes_.readAt(at, signature);
        at += got && *got == 4 && littleEndian(signature.data(), 4) == descriptorSignature ? 16 : 12;
      }
    }
  }
  bool empty() const { return members_.empty(); }
  std::vector<std::string> names() const {
    std::vector<std::string> names;
    for (const Member& member : members_) names.push_back(member.name);
    return names;
  }

  bool read(const char* name, const std::function<bool(std::string_view, bool)>& take) {
    auto member = std::find_if(members_.begin(), members_.end(), [&](const Member& m) { return m.name == name; });
    if (member == members_.end() || (member->method != 0 && member->method != Z_DEFLATED)) return false;
    std::size_t handed = 0;
    bool more = true;
    auto hand = [&](std::string_view piece) {
      piece = piece.substr(0, maxMemberBytes - handed);
      handed += piece.size();
      more = take(piece, false) && handed < maxMemberBytes;
      return more;
    };
    if (member->method == Z_DEFLATED) {
      inflateData(bytes_, member->data, member->length, hand);
    } else {
      std::array<char, 16384> piece;
      for (std::uint64_t at = 0; more && at < member->length;) {
        const std::size_t room = static_cast<std::size_t>(std::min<std::uint64_t>(piece.size(), member->length - at));
        std::optional<std::size_t> got =
            bytes_.readAt(member->data + at, std::span(reinterpret_cast<std::uint8_t*>(piece.data()), room));
        if (!got || *got == 0) break;
        at += *got;
        hand(std::string_view(piece.data(), *got));
      }
    }
    if (more) take({}, true);
    return true;
  }

 private:
  struct Member {
    std::string name;
    std::uint64_t data;    // where its data begin
    std::uint32_t method;  // 0 stored, 8 deflated
    std::uint64_t length;  // of its data in the file, as far as the file goes
  };
  DocumentBytes& bytes_;
  std::vector<Member> members_;
};

struct ZipArchive::Archive {
  explicit Archive(DocumentBytes& bytes) : source{bytes} { zip_error_init(&source.error); }
  // The handle goes first, because discarding it can still call the source and use its error.
  ~Archive() {
    if (zip != nullptr) zip_discard(zip);
    zip_error_fini(&source.error);
  }
  ByteSource source;
  zip_t* zip = nullptr;
};

ZipArchive::ZipArchive(std::unique_ptr<Archive> archive) : archive_(std::move(archive)) {}
ZipArchive::ZipArchive(std::unique_ptr<LocalMembers> members) : members_(std::move(members)) {}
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
  if (archive->zip != nullptr) return std::unique_ptr<ZipArchive>(new ZipArchive(std::move(archive)));
  auto members = std::make_unique<LocalMembers>(bytes);
  members->find();
  if (members->empty()) return nullptr;
  return std::unique_ptr<ZipArchive>(new ZipArchive(std::move(members)));
}

bool ZipArchive::read(const char* name, const std::function<bool(std::string_view, bool)>& take) {
  if (members_) return members_->read(name, take);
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
  if (members_) return members_->names();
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
