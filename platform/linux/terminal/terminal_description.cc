#include "platform/linux/terminal/terminal_description.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace kolp {
namespace {

// The compiled description: a header of six little-endian 16-bit numbers (the magic number,
// the sizes of the names, the flags, the numbers, the string offsets and the string table),
// then those parts in that order, the numbers starting on an even byte. The magic number
// tells 16-bit numbers (0432 octal) from 32-bit ones (01036 octal).
constexpr int legacyMagic = 0432;
constexpr int extendedMagic = 01036;
constexpr int cursorAddressIndex = 10;  // the tenth string capability, counted from 0
constexpr std::size_t headerBytes = 12;
constexpr std::size_t longestDescription = 1 << 16;  // real ones are a few KiB

int shortAt(std::string_view bytes, std::size_t at) {
  auto low = static_cast<std::uint8_t>(bytes[at]);
  auto high = static_cast<std::uint8_t>(bytes[at + 1]);
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(low | high << 8));
}

std::optional<std::string> readDescription(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string bytes;
  bytes.resize(longestDescription);
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  return bytes;
}

// A type name that could lead out of the directory is no type.
bool isPlainTypeName(std::string_view term) {
  return !term.empty() && term.find('/') == std::string_view::npos && term != "." && term != "..";
}

}  // namespace

std::optional<bool> descriptionMovesCursor(std::string_view bytes) {
  if (bytes.size() < headerBytes) return std::nullopt;
  int magic = shortAt(bytes, 0);
  if (magic != legacyMagic && magic != extendedMagic) return std::nullopt;
  int numberWidth = magic == legacyMagic ? 2 : 4;
  int names = shortAt(bytes, 2), flags = shortAt(bytes, 4), numbers = shortAt(bytes, 6),
      strings = shortAt(bytes, 8);
  if (names < 0 || flags < 0 || numbers < 0 || strings < 0) return std::nullopt;
  std::size_t offsets = headerBytes + static_cast<std::size_t>(names + flags);
  offsets += offsets % 2;
  offsets += static_cast<std::size_t>(numbers) * static_cast<std::size_t>(numberWidth);
  if (strings <= cursorAddressIndex) return false;
  std::size_t entry = offsets + 2 * cursorAddressIndex;
  if (entry + 2 > bytes.size()) return std::nullopt;
  // An absent capability has the offset -1, a cancelled one -2.
  return shortAt(bytes, entry) >= 0;
}

std::vector<std::string> descriptionDirectories() {
  const std::vector<std::string> system = {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo"};
  std::vector<std::string> out;
  if (const char* own = std::getenv("TERMINFO"); own != nullptr && *own != '\0') out.emplace_back(own);
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
    out.push_back(std::string(home) + "/.terminfo");
  }
  if (const char* dirs = std::getenv("TERMINFO_DIRS"); dirs != nullptr) {
    std::string_view rest = dirs;
    for (;;) {
      std::size_t colon = rest.find(':');
      std::string_view entry = rest.substr(0, colon);
      if (entry.empty()) {
        out.insert(out.end(), system.begin(), system.end());
      } else {
        out.emplace_back(entry);
      }
      if (colon == std::string_view::npos) break;
      rest.remove_prefix(colon + 1);
    }
  }
  out.insert(out.end(), system.begin(), system.end());
  return out;
}

std::optional<std::string> terminalTypeProblem(const char* term,
                                               const std::vector<std::string>& directories) {
  const std::string needs = "needs a terminal that can move its cursor ";
  if (term == nullptr || *term == '\0') return needs + "(TERM is not set)";
  std::string type = term;
  if (type == "dumb") return needs + "(TERM=dumb)";
  if (!isPlainTypeName(type)) return std::nullopt;
  // A description lies under the first letter of its name, or that letter's code in hex.
  char hex[3];
  std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned char>(type[0]));
  for (const std::string& directory : directories) {
    for (const std::string& letter : {std::string(1, type[0]), std::string(hex)}) {
      std::optional<std::string> bytes = readDescription(directory + "/" + letter + "/" + type);
      if (!bytes) continue;
      std::optional<bool> moves = descriptionMovesCursor(*bytes);
      if (!moves) continue;
      if (*moves) return std::nullopt;
      return needs + "(TERM=" + type + ")";
    }
  }
  return std::nullopt;
}

}  // namespace kolp
