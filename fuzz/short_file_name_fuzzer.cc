// parseShortFileName over arbitrary name texts. The input is the name text.
//
// Checked for every name it accepts: the drive is 0 to 25, a device name carries no drive,
// no column holds a code below 32 or a dot; the name written back in its full 8 + 3 column
// form ("ABC     .TXT", with the drive letter or device in front) parses to the same result;
// and so does the short form without the filling blanks ("ABC.TXT") whenever the name part
// holds something other than blanks.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "fuzz/fuzz_support.h"
#include "runtime/files/short_file_name.h"

namespace kolp::fuzz {
namespace {

constexpr const char* deviceNames[] = {"", "KYBD", "SCRN", "CAS1", "COM1", "COM2", "LPT1", "LPT2", "LPT3"};

std::string prefixOf(const ShortFileName& name) {
  if (name.device != ShortFileName::Device::none) {
    return std::string(deviceNames[static_cast<int>(name.device)]) + ":";
  }
  if (name.drive > 0) return std::string(1, static_cast<char>('A' + name.drive - 1)) + ":";
  return "";
}

std::string withoutTrailingBlanks(std::string part) {
  while (!part.empty() && part.back() == ' ') part.pop_back();
  return part;
}

void checkColumns(const ShortFileName& name) {
  require(name.drive >= 0 && name.drive <= 25, "the drive is 0 to 25");
  require(name.device == ShortFileName::Device::none || name.drive == 0,
          "a device name carries no drive");
  for (char c : name.columns) {
    require(static_cast<std::uint8_t>(c) >= 32, "no column holds a code below 32");
    require(c != '.', "no column holds a dot");
  }
}

void checkWrittenBack(const ShortFileName& name) {
  std::string namePart(name.columns.begin(), name.columns.begin() + 8);
  std::string extension(name.columns.begin() + 8, name.columns.end());
  std::optional<ShortFileName> full = parseShortFileName(Text(prefixOf(name) + namePart + "." + extension));
  require(full.has_value() && *full == name, "the full column form parses to the same name");

  std::string shortName = withoutTrailingBlanks(namePart);
  if (shortName.empty()) return;  // ".TXT" has nothing before its dot and is malformed
  std::string shortExtension = withoutTrailingBlanks(extension);
  if (!shortExtension.empty()) shortName += "." + shortExtension;
  std::optional<ShortFileName> brief = parseShortFileName(Text(prefixOf(name) + shortName));
  require(brief.has_value() && *brief == name, "the form without filling blanks parses to the same name");
}

}  // namespace
}  // namespace kolp::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  using namespace kolp;
  using namespace kolp::fuzz;
  if (size > static_cast<std::size_t>(Text::maxLength)) return 0;
  std::optional<ShortFileName> name =
      parseShortFileName(Text(std::string_view(reinterpret_cast<const char*>(bytes), size)));
  if (!name) return 0;
  checkColumns(*name);
  checkWrittenBack(*name);
  return 0;
}
