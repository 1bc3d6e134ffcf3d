#include "dos_names/long_name_column.h"

#include <algorithm>

#include "dos_names/dos_names.h"

namespace kolp {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// A number right-aligned in its columns: blanks, then at least one digit.
bool isRightAligned(std::string_view field) {
  const auto first = field.find_first_not_of(' ');
  return first != std::string_view::npos &&
         std::all_of(field.begin() + static_cast<std::ptrdiff_t>(first), field.end(), isDigit);
}

bool allDigits(std::string_view field) { return std::all_of(field.begin(), field.end(), isDigit); }

// Columns 13 to 40 as the directory command writes them for an entry whose size has at most
// eight digits: " 12345678  12-31-24  11:59p ", or " <DIR>   " in place of the size.
bool hasStandardColumns(std::string_view line) {
  if (line.size() < longNameColumn - 1) return false;
  const std::string_view size = line.substr(13, 8);
  const bool sizeField = line[12] == ' ' && (size == "<DIR>   " || isRightAligned(size));
  const bool dateField = line.substr(21, 2) == "  " && isRightAligned(line.substr(23, 2)) &&
                         line[25] == '-' && allDigits(line.substr(26, 2)) && line[28] == '-' &&
                         allDigits(line.substr(29, 2));
  const bool timeField = line.substr(31, 2) == "  " && isRightAligned(line.substr(33, 2)) &&
                         line[35] == ':' && allDigits(line.substr(36, 2)) &&
                         (line[38] == 'a' || line[38] == 'p');
  return sizeField && dateField && timeField && line[longNameColumn - 2] == ' ';
}

bool isControl(char c) {
  const auto code = static_cast<unsigned char>(c);
  return code < 0x20 || code == 0x7f;
}

}  // namespace

std::optional<std::string_view> longNameOnLine(std::string_view line) {
  if (line.size() < longNameColumn || line.size() > longestWholeLine) return std::nullopt;
  if (!hasStandardColumns(line)) return std::nullopt;
  const std::string_view longName = line.substr(longNameColumn - 1);
  if (std::any_of(longName.begin(), longName.end(), isControl)) return std::nullopt;
  DosColumns nameField;
  std::copy_n(line.begin(), nameField.size(), nameField.begin());
  if (nameField[8] != ' ' || !hasAliasFormOf(dosNameIn(nameField), longName)) return std::nullopt;
  return longName;
}

void addLongName(std::string& entryLine, std::string_view hostName) {
  // The line is written as it is to be read, and kept only when it reads so.
  const std::size_t standardLength = entryLine.size();
  entryLine += ' ';
  entryLine += hostName;
  if (longNameOnLine(entryLine) != hostName) entryLine.resize(standardLength);
}

}  // namespace kolp
