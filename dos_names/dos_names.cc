#include "dos_names/dos_names.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <functional>
#include <memory_resource>
#include <numeric>
#include <unordered_set>
#include <utility>

#include "base/ascii_transliteration.h"

namespace kolp {
namespace {

constexpr std::size_t baseColumns = 8;
constexpr std::size_t extensionColumn = 9;  // from 0: columns 10 to 12
constexpr std::size_t extensionColumns = 3;
constexpr std::size_t basisLength = 6;

char toCapital(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

std::string capitals(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(), toCapital);
  return out;
}

// Letters, digits and the punctuation DOS accepts in a name. Bytes from 128 up are left out
// on purpose: Linux names are UTF-8, and those bytes would show as other letters of the PC
// character set.
bool allowedInDosName(char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("!#$%&'()-@^_`{}~").find(c) != std::string_view::npos;
}

bool allAllowed(std::string_view part) {
  return std::all_of(part.begin(), part.end(), allowedInDosName);
}

// One part of a long name made fit for an alias, at most `maxLength` characters: spelled in
// ASCII first (é is e, æ is ae), then letters in capitals, allowed characters kept, blanks and
// dots dropped, and each other character (a control byte, + , ; = [ ], a character with no
// ASCII spelling) one "_".
std::string aliasPart(std::string_view part, std::size_t maxLength) {
  std::string out;
  for (char c : transliterateToAscii(part)) {
    if (out.size() == maxLength) break;
    if (c == ' ' || c == '.') continue;
    out += allowedInDosName(c) ? toCapital(c) : '_';
  }
  return out;
}

// The name before the last dot and the text after it, the parts an alias is made of.
std::pair<std::string_view, std::string_view> aliasParts(std::string_view hostName) {
  const auto lastDot = hostName.rfind('.');
  if (lastDot == std::string_view::npos) return {hostName, {}};
  return {hostName.substr(0, lastDot), hostName.substr(lastDot + 1)};
}

// The basis of a name's aliases, up to six characters, and their extension.
DosName aliasBasisOf(std::string_view hostName) {
  const auto [name, extension] = aliasParts(hostName);
  std::string basis = aliasPart(name, basisLength);
  if (basis.empty()) basis.push_back('_');
  return {std::move(basis), aliasPart(extension, extensionColumns)};
}

// The alias of a basis with a number: the basis shortened so that it and "~" with the number
// fill at most eight columns. Nothing when the number alone needs them all.
std::optional<DosName> numberedAlias(const DosName& basis, unsigned long number) {
  std::string tail(1, '~');
  tail += std::to_string(number);
  if (tail.size() >= baseColumns + 1) return std::nullopt;
  return DosName{basis.base.substr(0, baseColumns - tail.size()) + tail, basis.extension};
}

std::string_view trimmed(std::string_view part) {
  const auto last = part.find_last_not_of(' ');
  return last == std::string_view::npos ? std::string_view() : part.substr(0, last + 1);
}

struct ColumnsHash {
  std::size_t operator()(const DosColumns& columns) const noexcept {
    return std::hash<std::string_view>{}(std::string_view(columns.data(), columns.size()));
  }
};

// The DOS names given so far, each once. Its nodes come from one growing piece of storage,
// given back whole when the names have been given: a million names leave no million small
// pieces behind in the process's heap.
using TakenNames = std::pmr::unordered_set<DosColumns, ColumnsHash>;

// A group number for each basis, the same for equal ones, so that the numbers of each basis
// can be counted without a table keyed by the bases themselves.
std::vector<std::uint32_t> groupsOf(const std::vector<DosColumns>& bases, std::uint32_t& groupCount) {
  std::vector<std::uint32_t> order(bases.size());
  std::iota(order.begin(), order.end(), 0u);
  std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) { return bases[a] < bases[b]; });
  std::vector<std::uint32_t> group(bases.size());
  groupCount = 0;
  for (std::size_t i = 0; i < order.size(); ++i) {
    if (i > 0 && bases[order[i]] != bases[order[i - 1]]) ++groupCount;
    group[order[i]] = groupCount;
  }
  if (!order.empty()) ++groupCount;
  return group;
}

// Aliases in bytewise order of the host names, the numbers counted up per basis and
// extension, each the first number that gives a name not yet taken.
void giveAliases(std::span<const std::string_view> hostNames, const std::vector<std::uint32_t>& needAlias,
                 TakenNames& taken, std::vector<DosColumns>& listed) {
  std::vector<DosColumns> bases;
  bases.reserve(needAlias.size());
  for (std::uint32_t i : needAlias) bases.push_back(columnsOf(aliasBasisOf(hostNames[i])));
  std::uint32_t groupCount = 0;
  const std::vector<std::uint32_t> group = groupsOf(bases, groupCount);
  std::vector<unsigned long> lastNumber(groupCount, 0);
  for (std::size_t k = 0; k < needAlias.size(); ++k) {
    const DosName basis = dosNameIn(bases[k]);
    // No alias left for this basis: the entry goes unlisted.
    while (std::optional<DosName> alias = numberedAlias(basis, ++lastNumber[group[k]])) {
      if (taken.insert(columnsOf(*alias)).second) {
        listed[needAlias[k]] = columnsOf(*alias);
        break;
      }
    }
  }
}

}  // namespace

std::string DosName::text() const { return extension.empty() ? base : base + "." + extension; }

DosColumns columnsOf(const DosName& name) {
  DosColumns columns = noDosColumns;
  std::copy_n(name.base.begin(), std::min(name.base.size(), baseColumns), columns.begin());
  std::copy_n(name.extension.begin(), std::min(name.extension.size(), extensionColumns),
              columns.begin() + extensionColumn);
  return columns;
}

DosName dosNameIn(const DosColumns& columns) {
  const std::string_view all(columns.data(), columns.size());
  return {std::string(trimmed(all.substr(0, baseColumns))),
          std::string(trimmed(all.substr(extensionColumn, extensionColumns)))};
}

bool fitsDosForm(std::string_view hostName) {
  const auto dot = hostName.find('.');
  const std::string_view base = hostName.substr(0, dot);
  if (base.empty() || base.size() > baseColumns || !allAllowed(base)) return false;
  if (dot == std::string_view::npos) return true;
  const std::string_view extension = hostName.substr(dot + 1);
  return !extension.empty() && extension.size() <= extensionColumns && allAllowed(extension);
}

std::vector<DosColumns> dosColumnsOf(std::span<const std::string_view> hostNames) {
  std::vector<DosColumns> listed(hostNames.size(), noDosColumns);
  std::pmr::monotonic_buffer_resource storage;
  TakenNames taken(&storage);
  taken.reserve(hostNames.size());
  // Plain names first, so that an alias never takes the DOS name another entry has as its
  // own, whatever the order of the names.
  std::vector<std::uint32_t> needAlias;
  for (std::uint32_t i = 0; i < hostNames.size(); ++i) {
    const std::string_view host = hostNames[i];
    if (host.empty() || host[0] == '.') continue;  // hidden files are not listed
    if (fitsDosForm(host)) {
      const std::string plain = capitals(host);
      const auto dot = plain.find('.');
      const DosColumns columns = dot == std::string::npos
                                     ? columnsOf({plain, ""})
                                     : columnsOf({plain.substr(0, dot), plain.substr(dot + 1)});
      if (taken.insert(columns).second) {
        listed[i] = columns;
        continue;
      }
    }
    needAlias.push_back(i);
  }
  giveAliases(hostNames, needAlias, taken, listed);
  return listed;
}

std::vector<DosColumns> dosColumnsKeeping(
    std::span<const std::string_view> hostNames, std::span<const DosColumns> earlier,
    const std::function<bool(std::size_t, const DosColumns&)>& foundByRuleAlone) {
  std::vector<DosColumns> listed = dosColumnsOf(hostNames);
  if (std::all_of(earlier.begin(), earlier.end(), [](const DosColumns& c) { return c == noDosColumns; })) {
    return listed;
  }
  std::pmr::monotonic_buffer_resource storage;
  TakenNames taken(&storage);
  // The names of the 8.3 form and the aliases only the rule finds keep what the rule gave.
  // Only a name with a "~" can be the same as an alias, so only such names are noted as taken.
  const auto hasTilde = [](const DosColumns& c) { return std::find(c.begin(), c.end(), '~') != c.end(); };
  std::vector<std::uint32_t> keeping;
  std::vector<std::uint32_t> needAlias;
  for (std::uint32_t i = 0; i < hostNames.size(); ++i) {
    if (listed[i] == noDosColumns) continue;  // a hidden file, or one left without an alias
    if (!isAliasOf(dosNameIn(listed[i]), hostNames[i])) {
      if (hasTilde(listed[i])) taken.insert(listed[i]);
      continue;
    }
    if (foundByRuleAlone(i, listed[i])) {
      taken.insert(listed[i]);
      continue;
    }
    if (earlier[i] != noDosColumns && hasAliasFormOf(dosNameIn(earlier[i]), hostNames[i])) {
      keeping.push_back(i);
    } else {
      needAlias.push_back(i);
    }
    listed[i] = noDosColumns;
  }
  for (std::uint32_t i : keeping) {
    if (taken.insert(earlier[i]).second) {
      listed[i] = earlier[i];
    } else {
      needAlias.push_back(i);
    }
  }
  std::sort(needAlias.begin(), needAlias.end());
  giveAliases(hostNames, needAlias, taken, listed);
  return listed;
}

bool isAliasOf(const DosName& listed, std::string_view hostName) {
  return listed.text() != capitals(hostName);
}

bool hasAliasFormOf(const DosName& listed, std::string_view hostName) {
  const auto tilde = listed.base.rfind('~');
  if (tilde == std::string::npos) return false;
  const std::string_view digits = std::string_view(listed.base).substr(tilde + 1);
  unsigned long number = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
  if (error != std::errc() || end != digits.data() + digits.size() || number == 0) return false;
  // The alias made again from the name and the number, so that a number written with a
  // leading zero, or a basis cut short in the wrong place, is not taken for one.
  return numberedAlias(aliasBasisOf(hostName), number) == listed;
}

bool hasLongExtension(std::string_view hostName) {
  return aliasPart(aliasParts(hostName).second, std::string::npos).size() > extensionColumns;
}

DosNameTable::DosNameTable(std::vector<std::string> hostNames) {
  std::sort(hostNames.begin(), hostNames.end());
  hostNames.erase(std::unique(hostNames.begin(), hostNames.end()), hostNames.end());
  hostNames_ = std::move(hostNames);
  const std::vector<std::string_view> names(hostNames_.begin(), hostNames_.end());
  const std::vector<DosColumns> listed = dosColumnsOf(names);
  for (std::size_t i = 0; i < hostNames_.size(); ++i) {
    if (listed[i] == noDosColumns) continue;
    DosName dosName = dosNameIn(listed[i]);
    byHostName_.emplace(hostNames_[i], entries_.size());
    byDosText_.emplace(dosName.text(), entries_.size());
    entries_.push_back({hostNames_[i], std::move(dosName)});
  }
}

std::optional<DosName> DosNameTable::dosNameOf(std::string_view hostName) const {
  const auto found = byHostName_.find(std::string(hostName));
  if (found == byHostName_.end()) return std::nullopt;
  return entries_[found->second].dosName;
}

std::optional<std::string> DosNameTable::resolve(std::string_view dosName) const {
  if (std::binary_search(hostNames_.begin(), hostNames_.end(), dosName)) {
    return std::string(dosName);
  }
  const auto found = byDosText_.find(capitals(dosName));
  if (found == byDosText_.end()) return std::nullopt;
  return entries_[found->second].hostName;
}

std::optional<std::string> resolveDosName(const std::vector<std::string>& entries,
                                          std::string_view dosName) {
  return DosNameTable(entries).resolve(dosName);
}

}  // namespace kolp
