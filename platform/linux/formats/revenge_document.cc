/*
 * Reads old word processors' documents with six parser libraries, all through one path. Each
 * reader asks its library whether it takes the input for a document of the right kind, returns
 * false if not, and otherwise hands collect() a lambda that runs the parser. collect() supplies
 * the TextCollector, absorbs the exception that ends a reading early, and fills the caller's text
 * only on success. Most readers take a stream over bytes in memory; compressed AbiWord is first
 * inflated here under a byte limit, and Pages goes through a ZipPackage.
 */
#include "platform/linux/formats/revenge_document.h"

#include <libabw/libabw.h>
#include <libetonyek/libetonyek.h>
#include <libmwaw/libmwaw.hxx>
#include <libstaroffice/libstaroffice.hxx>
#include <libwpd/libwpd.h>
#include <libwps/libwps.h>
#include <liblangtag/langtag.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <string_view>

#include "platform/linux/formats/document_limits.h"
#include "platform/linux/formats/revenge_signatures.h"
#include "platform/linux/formats/revenge_text.h"
#include "platform/linux/formats/zip_package.h"

namespace kolp {

namespace {

// Bytes in memory as a librevenge stream that is never structured.
class FlatStream : public librevenge::RVNGInputStream {
 public:
  explicit FlatStream(std::string bytes) : bytes_(std::move(bytes)) {}
  bool isStructured() override { return false; }
  unsigned subStreamCount() override { return 0; }
  const char* subStreamName(unsigned) override { return nullptr; }
  bool existsSubStream(const char*) override { return false; }
  librevenge::RVNGInputStream* getSubStreamByName(const char*) override { return nullptr; }
  librevenge::RVNGInputStream* getSubStreamById(unsigned) override { return nullptr; }

  // The pointer returned leads into bytes_ itself, so it holds only as long as this stream does.
  // Near the end fewer bytes come than were asked for, and at the end null with a count of 0.
  const unsigned char* read(unsigned long numBytes, unsigned long& numBytesRead) override {
    numBytesRead = std::min<unsigned long>(numBytes, bytes_.size() - at_);
    if (numBytesRead == 0) return nullptr;
    const auto* start = reinterpret_cast<const unsigned char*>(bytes_.data() + at_);
    at_ += numBytesRead;
    return start;
  }
  // A place before the start or past the end goes to that end, and the seek fails.
  int seek(long offset, librevenge::RVNG_SEEK_TYPE type) override {
    long base = 0;
    if (type == librevenge::RVNG_SEEK_CUR) base = static_cast<long>(at_);
    if (type == librevenge::RVNG_SEEK_END) base = static_cast<long>(bytes_.size());
    const long size = static_cast<long>(bytes_.size());
    // Compares before adding, since base + offset could overflow for a huge offset; size + 1
    // stands for any place past the end. With 100 bytes, at 90, a seek of 20 forward finds 90 >
    // 80, so `to` is 101, the position becomes 100 and the result is -1.
    const long to = offset > 0 && base > size - offset ? size + 1 : base + offset;
    at_ = static_cast<std::size_t>(std::clamp(to, 0L, size));
    return to < 0 || to > size ? -1 : 0;
  }
  long tell() override { return static_cast<long>(at_); }
  bool isEnd() override { return at_ >= bytes_.size(); }

 private:
  std::string bytes_;
  std::size_t at_ = 0;
};

// Runs a library's reading of a document into a collector of its own text: the text is had
// when the library read the document, or the collector ended the reading, or the library
// failed only after some text or a property.
template <typename Parse>
bool collect(DocumentText& text, bool wordPerfect, Parse parse) {
  // Filled apart from `text`, so that a reading that fails leaves the caller's text as it was.
  DocumentText read;
  TextCollector collector(read, wordPerfect);
  bool parsed = false;
  try {
    parsed = parse(collector);
  } catch (const TextCollected&) {
    parsed = true;
  }
  // A library may catch the collector's exception itself and report a failure, so a full collector
  // counts as success whatever the parser returned.
  parsed = parsed || collector.collected() || !read.lines().empty() || read.properties() != DocumentProperties{};
  if (parsed) text = std::move(read);
  return parsed;
}

// The members whose presence tells a Pages package, at the top of the archive or in its one
// folder.
constexpr std::string_view pagesMembers[] = {"Index/Document.iwa", "Index.zip", "index.xml", "index.xml.gz"};

bool holdsPagesMember(const std::vector<std::string>& names) {
  for (std::string_view name : names) {
    // Only the first slash counts, which allows one folder and no more: "Letter/index.xml" matches
    // through "index.xml", while "a/b/index.xml" leaves "b/index.xml" and does not.
    const std::size_t slash = name.find('/');
    for (std::string_view member : pagesMembers) {
      if (name == member) return true;
      if (slash != std::string_view::npos && name.substr(slash + 1) == member) return true;
    }
  }
  return false;
}

// Inflates a gzip stream read from the bytes into `out`, to at most `limit` bytes; false when
// the bytes are not one, or it inflates to more.
bool inflateGzip(DocumentBytes& bytes, std::size_t limit, std::string& out) {
  z_stream stream{};
  // Adding 16 to the window bits makes zlib expect a gzip header and trailer, and refuse a bare
  // zlib or deflate stream.
  if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) return false;
  std::array<std::uint8_t, 16384> in;
  std::array<char, 16384> piece;
  std::uint64_t at = 0;
  int status = Z_OK;
  while (status == Z_OK && out.size() < limit) {
    if (stream.avail_in == 0) {
      std::optional<std::size_t> got = bytes.readAt(at, in);
      // A failed read or the end of the file leaves status at Z_OK, so a stream cut short returns
      // false below.
      if (!got || *got == 0) break;
      at += *got;
      stream.next_in = in.data();
      stream.avail_in = static_cast<uInt>(*got);
    }
    stream.next_out = reinterpret_cast<Bytef*>(piece.data());
    // Never offers more room than the limit leaves; the loop's condition keeps that above zero.
    stream.avail_out = static_cast<uInt>(std::min(piece.size(), limit - out.size()));
    status = inflate(&stream, Z_NO_FLUSH);
    // inflate moves next_out past what it wrote, so the difference is the length of this piece. It
    // is kept even when the status is an error, so `out` can hold a beginning although the result
    // is false.
    out.append(piece.data(), reinterpret_cast<char*>(stream.next_out) - piece.data());
  }
  inflateEnd(&stream);
  return status == Z_STREAM_END;
}

}  // namespace

std::optional<std::string> wholeFile(DocumentBytes& bytes) {
  const std::uint64_t size = bytes.size();
  // The size is checked before the string is allocated, so an oversized file costs no memory.
  if (size == 0 || size > maxDocumentFileBytes) return std::nullopt;
  std::string content(static_cast<std::size_t>(size), '\0');
  std::optional<std::size_t> got =
      bytes.readAt(0, std::span(reinterpret_cast<std::uint8_t*>(content.data()), content.size()));
  if (!got) return std::nullopt;
  content.resize(*got);
  return content;
}

std::unique_ptr<librevenge::RVNGInputStream> flatStream(std::string bytes) {
  return std::make_unique<FlatStream>(std::move(bytes));
}

std::unique_ptr<librevenge::RVNGInputStream> compoundStream(const std::string& bytes) {
  return std::make_unique<librevenge::RVNGStringStream>(reinterpret_cast<const unsigned char*>(bytes.data()),
                                                        static_cast<unsigned>(bytes.size()));
}

bool readWordPerfect(librevenge::RVNGInputStream& file, DocumentText& text) {
  // An encrypted document is not read: there is no password to give.
  if (libwpd::WPDocument::isFileFormatSupported(&file) != libwpd::WPD_CONFIDENCE_EXCELLENT) return false;
  return collect(text, true, [&](TextCollector& collector) {
    return libwpd::WPDocument::parse(&file, &collector, nullptr) == libwpd::WPD_OK;
  });
}

bool readWorksFamily(librevenge::RVNGInputStream& file, DocumentText& text) {
  // Both start at values that the test below refuses, so a document passes only if the library
  // itself sets them to a text kind and one of the three accepted creators.
  libwps::WPSKind kind = libwps::WPS_SPREADSHEET;
  libwps::WPSCreator creator = libwps::WPS_LOTUS;
  bool needsEncoding = false;
  if (libwps::WPSDocument::isFileFormatSupported(&file, kind, creator, needsEncoding) != libwps::WPS_CONFIDENCE_EXCELLENT ||
      kind != libwps::WPS_TEXT ||
      (creator != libwps::WPS_MSWORKS && creator != libwps::WPS_MSWRITE && creator != libwps::WPS_DOSWORD)) {
    return false;
  }
  return collect(text, false, [&](TextCollector& collector) {
    return libwps::WPSDocument::parse(&file, &collector) == libwps::WPS_OK;
  });
}

bool readMacDocument(librevenge::RVNGInputStream& file, DocumentText& text) {
  MWAWDocument::Type type = MWAWDocument::MWAW_T_UNKNOWN;
  MWAWDocument::Kind kind = MWAWDocument::MWAW_K_UNKNOWN;
  // Anything short of full confidence is refused, as are the other kinds of document the library
  // knows, such as drawings and spreadsheets.
  if (MWAWDocument::isFileFormatSupported(&file, type, kind) != MWAWDocument::MWAW_C_EXCELLENT ||
      kind != MWAWDocument::MWAW_K_TEXT) {
    return false;
  }
  return collect(text, false, [&](TextCollector& collector) {
    return MWAWDocument::parse(&file, &collector) == MWAWDocument::MWAW_R_OK;
  });
}

bool readStarWriter(librevenge::RVNGInputStream& file, DocumentText& text) {
  STOFFDocument::Kind kind = STOFFDocument::STOFF_K_UNKNOWN;
  if (STOFFDocument::isFileFormatSupported(&file, kind) != STOFFDocument::STOFF_C_EXCELLENT ||
      kind != STOFFDocument::STOFF_K_TEXT) {
    return false;
  }
  return collect(text, false, [&](TextCollector& collector) {
    return STOFFDocument::parse(&file, &collector) == STOFFDocument::STOFF_R_OK;
  });
}

bool readAbiWord(librevenge::RVNGInputStream& file, DocumentText& text) {
  // This library answers yes or no, with no degree of confidence or kind to compare.
  if (!libabw::AbiDocument::isFileFormatSupported(&file)) return false;
  return collect(text, false, [&](TextCollector& collector) { return libabw::AbiDocument::parse(&file, &collector); });
}

std::string inflatedStart(DocumentBytes& bytes, std::size_t count) {
  std::string start;
  // The result is ignored on purpose: a stream longer than `count` gives false, yet its first
  // bytes are just what is wanted here.
  inflateGzip(bytes, count, start);
  return start;
}

bool readCompressedAbiWord(DocumentBytes& bytes, DocumentText& text) {
  // A look at the first 4,096 inflated bytes turns other gzip files away before the whole stream
  // is inflated. The second inflation starts again from the beginning of the file.
  const std::string start = inflatedStart(bytes, 4096);
  if (!isAbiWordStart(std::span(reinterpret_cast<const std::uint8_t*>(start.data()), start.size()))) return false;
  // libabw reads a document whole or not at all: one whose XML inflates to more than a
  // member may is not read.
  std::string xml;
  if (!inflateGzip(bytes, maxMemberBytes, xml)) return false;
  FlatStream file(std::move(xml));
  return readAbiWord(file, text);
}

LanguageTags::~LanguageTags() {
  // Pairs with the one lt_db_initialize in keepLoaded(); an object that never loaded the databases
  // releases nothing.
  if (loaded_) lt_db_finalize();
}

void LanguageTags::keepLoaded() {
  // Later calls return here, so a single finalize in the destructor balances however many calls
  // were made.
  if (loaded_) return;
  lt_db_initialize();
  loaded_ = true;
}

bool readPages(ZipArchive& archive, DocumentText& text, LanguageTags& languages) {
  // Member names are checked first, so that an ordinary ZIP archive never makes the language
  // databases load. They must be loaded before libetonyek parses, or it would load them again for
  // its look-ups.
  if (!holdsPagesMember(archive.memberNames())) return false;
  languages.keepLoaded();
  ZipPackage package(archive);
  libetonyek::EtonyekDocument::Type type = libetonyek::EtonyekDocument::TYPE_UNKNOWN;
  // Here any confidence above none will do, but the type must be Pages, because libetonyek also
  // reads Keynote and Numbers documents.
  if (libetonyek::EtonyekDocument::isSupported(&package, &type) == libetonyek::EtonyekDocument::CONFIDENCE_NONE ||
      type != libetonyek::EtonyekDocument::TYPE_PAGES) {
    return false;
  }
  return collect(text, false, [&](TextCollector& collector) {
    return libetonyek::EtonyekDocument::parse(&package, &collector);
  });
}

}  // namespace kolp
