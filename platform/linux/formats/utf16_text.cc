#include "platform/linux/formats/utf16_text.h"

#include <iconv.h>

#include <cerrno>
#include <string_view>

#include "platform/linux/formats/document_limits.h"

namespace kolp {

namespace {

// An iconv conversion, closed when it goes.
class Conversion {
 public:
  Conversion(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~Conversion() {
    if (ok()) iconv_close(cd_);
  }
  Conversion(const Conversion&) = delete;
  Conversion& operator=(const Conversion&) = delete;
  bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
  iconv_t get() const { return cd_; }

 private:
  iconv_t cd_;
};

// The UTF-8 of UTF-16 units; `cut` when the bytes end where the file goes on, so that a
// character they cut off is no fault.
std::optional<std::string> utf8Of(const char* encoding, std::string_view units, bool cut) {
  Conversion conversion("UTF-8", encoding);
  if (!conversion.ok()) return std::nullopt;
  // At most three bytes of UTF-8 for each two of UTF-16.
  std::string utf8(units.size() / 2 * 3, '\0');
  char* in = const_cast<char*>(units.data());
  std::size_t inLeft = units.size();
  char* out = utf8.data();
  std::size_t outLeft = utf8.size();
  if (iconv(conversion.get(), &in, &inLeft, &out, &outLeft) == static_cast<std::size_t>(-1)) {
    // A character cut by the end of what was read is left out; any other fault is unclean.
    if (errno != EINVAL || !cut) return std::nullopt;
  }
  utf8.resize(utf8.size() - outLeft);
  return utf8;
}

}  // namespace

std::optional<std::string> utf16FileText(DocumentBytes& bytes) {
  std::string start(static_cast<std::size_t>(std::min<std::uint64_t>(bytes.size(), utf16TextBytes)), '\0');
  std::optional<std::size_t> got =
      bytes.readAt(0, std::span(reinterpret_cast<std::uint8_t*>(start.data()), start.size()));
  if (!got || *got < 2) return std::nullopt;
  start.resize(*got);
  const char* encoding = nullptr;
  if (start.starts_with("\xFF\xFE")) encoding = "UTF-16LE";
  if (start.starts_with("\xFE\xFF")) encoding = "UTF-16BE";
  if (encoding == nullptr) return std::nullopt;
  const bool cut = *got < bytes.size();
  std::optional<std::string> utf8 = utf8Of(encoding, std::string_view(start).substr(2), cut);
  if (!utf8) return std::nullopt;
  return "\xEF\xBB\xBF" + *utf8;
}

}  // namespace kolp
