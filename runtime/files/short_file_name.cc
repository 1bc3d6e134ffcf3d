#include "runtime/files/short_file_name.h"

#include <array>
#include <string_view>

namespace kolp {

namespace {

constexpr int nameColumns = 8;
constexpr int allColumns = 11;

struct DeviceName {
  std::string_view name;
  ShortFileName::Device device;
};

constexpr DeviceName deviceNames[] = {
    {"KYBD", ShortFileName::Device::kybd}, {"SCRN", ShortFileName::Device::scrn},
    {"CAS1", ShortFileName::Device::cas1}, {"COM1", ShortFileName::Device::com1},
    {"COM2", ShortFileName::Device::com2}, {"LPT1", ShortFileName::Device::lpt1},
    {"LPT2", ShortFileName::Device::lpt2}, {"LPT3", ShortFileName::Device::lpt3},
};

char upperCase(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// The part before the colon: a drive letter A to Y, or one of the device names.
bool takePrefix(std::string_view prefix, ShortFileName& result) {
  if (prefix.empty()) return false;
  if (prefix.size() == 1) {
    char letter = upperCase(prefix[0]);
    if (letter < 'A' || letter > 'Y') return false;
    result.drive = letter - 'A' + 1;
    return true;
  }
  std::string folded(prefix);
  for (char& c : folded) c = upperCase(c);
  for (const DeviceName& d : deviceNames) {
    if (folded == d.name) {
      result.device = d.device;
      return true;
    }
  }
  return false;
}

// Fills the eleven columns; the columns start out blank.
bool fillColumns(std::string_view rest, ShortFileName& result) {
  int filled = 0;
  for (char c : rest) {
    if (filled == allColumns) break;  // the rest of the name is ignored
    auto code = static_cast<unsigned char>(c);
    if (code < 32) return false;
    if (c == '.') {
      if (filled == 0 || filled > nameColumns) return false;
      // A dot met with the name columns full is skipped; otherwise it closes the name part.
      if (filled < nameColumns) filled = nameColumns;
      continue;
    }
    result.columns[filled++] = c;
  }
  return true;
}

// The characters that go into a column as they stand wherever they are met: all but the
// control characters, the dot and the colon.
constexpr std::array<bool, 256> plainCharacter = [] {
  std::array<bool, 256> table{};
  for (int code = 32; code < 256; ++code) table[code] = code != '.' && code != ':';
  return table;
}();

// The form in which a listing gives a name: eight plain characters, a dot, three plain
// characters. Such a text fills the eleven columns as it stands, the dot skipped.
bool takeListingForm(std::string_view text, ShortFileName& result) {
  constexpr std::size_t dot = nameColumns;
  constexpr std::size_t extension = allColumns - nameColumns;
  if (text.size() != dot + 1 + extension || text[dot] != '.') return false;
  bool plain = true;
  for (std::size_t i = 0; i < text.size(); ++i) {
    plain &= i == dot || plainCharacter[static_cast<unsigned char>(text[i])];
  }
  if (!plain) return false;
  text.copy(result.columns.data(), dot);
  text.copy(result.columns.data() + dot, extension, dot + 1);
  return true;
}

}  // namespace

std::optional<ShortFileName> parseShortFileName(const Text& name) {
  std::string_view text = name.bytes();
  ShortFileName result;
  if (takeListingForm(text, result)) [[likely]] return result;
  std::string_view rest = text;
  if (std::size_t colon = text.find(':'); colon != std::string_view::npos) {
    if (!takePrefix(text.substr(0, colon), result)) return std::nullopt;
    rest = text.substr(colon + 1);
  }
  if (!fillColumns(rest, result)) return std::nullopt;
  return result;
}

std::optional<ShortFileName> parseShortFileName(const Text& name, std::string_view hostEntry) {
  std::optional<ShortFileName> parsed = parseShortFileName(name);
  if (parsed) parsed->hostEntry = hostEntry;
  return parsed;
}

}  // namespace kolp
