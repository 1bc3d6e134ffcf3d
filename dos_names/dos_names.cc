#include "dos_names/dos_names.h"

#include <algorithm>
#include <map>
#include <set>
#include <utility>

namespace kolp {
namespace {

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

// One part of a long name made fit for an alias: letters in capitals, allowed characters
// kept, blanks and dots dropped, each other character (a control byte, + , ; = [ ], the lead
// byte of a UTF-8 sequence) turned into one "_"; UTF-8 continuation bytes are dropped, so a
// letter such as "é" gives a single "_".
std::string aliasPart(std::string_view part, std::size_t maxLength) {
  std::string out;
  for (char c : part) {
    if (out.size() == maxLength) break;
    const auto code = static_cast<unsigned char>(c);
    if (c == ' ' || c == '.' || (code >= 0x80 && code <= 0xBF)) continue;
    out += allowedInDosName(c) ? toCapital(c) : '_';
  }
  return out;
}

// The basis and extension of an alias: the name before the last dot and the text after it.
std::pair<std::string, std::string> aliasBasis(std::string_view hostName) {
  const auto lastDot = hostName.rfind('.');
  std::string_view name = hostName;
  std::string_view extension;
  if (lastDot != std::string_view::npos) {
    name = hostName.substr(0, lastDot);
    extension = hostName.substr(lastDot + 1);
  }
  std::string basis = aliasPart(name, 6);
  if (basis.empty()) basis = "_";
  return {basis, aliasPart(extension, 3)};
}

std::string decimal(unsigned long n) { return std::to_string(n); }

}  // namespace

std::string DosName::text() const { return extension.empty() ? base : base + "." + extension; }

bool fitsDosForm(std::string_view hostName) {
  const auto dot = hostName.find('.');
  const std::string_view base = hostName.substr(0, dot);
  if (base.empty() || base.size() > 8 || !allAllowed(base)) return false;
  if (dot == std::string_view::npos) return true;
  const std::string_view extension = hostName.substr(dot + 1);
  return !extension.empty() && extension.size() <= 3 && allAllowed(extension);
}

DosNameTable::DosNameTable(std::vector<std::string> hostNames) {
  std::sort(hostNames.begin(), hostNames.end());
  hostNames.erase(std::unique(hostNames.begin(), hostNames.end()), hostNames.end());
  hostNames_ = hostNames;

  // Plain names first, so that an alias never takes the DOS name another entry has as its
  // own, whatever the order of the names.
  std::map<std::string, DosName> assigned;
  std::set<std::string> taken;
  std::vector<std::string> needAlias;
  for (const auto& host : hostNames) {
    if (host.empty() || host[0] == '.') continue;  // hidden files are not listed
    if (!fitsDosForm(host)) {
      needAlias.push_back(host);
      continue;
    }
    const std::string plain = capitals(host);
    if (taken.insert(plain).second) {
      const auto dot = plain.find('.');
      assigned[host] = dot == std::string::npos ? DosName{plain, ""}
                                                : DosName{plain.substr(0, dot), plain.substr(dot + 1)};
    } else {
      needAlias.push_back(host);
    }
  }

  // Aliases in bytewise order of the host names, numbers counted up per basis and extension.
  std::map<std::string, unsigned long> nextNumber;
  for (const auto& host : needAlias) {
    auto [basis, extension] = aliasBasis(host);
    unsigned long& number = nextNumber[basis + "." + extension];
    for (;;) {
      // g++ 12 at -O3 reports that the copy inside a string insert at position 0 may
      // overlap (-Wrestrict), for sizes no string can have: a false positive of that
      // compiler (clang has no such warning).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
#endif
      const std::string tail = "~" + decimal(++number);
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
      if (tail.size() > 8) break;  // no alias left for this basis: the entry goes unlisted
      DosName alias{basis.substr(0, 8 - tail.size()) + tail, extension};
      if (taken.insert(alias.text()).second) {
        assigned[host] = std::move(alias);
        break;
      }
    }
  }

  for (auto& [host, dosName] : assigned) {
    byHostName_.emplace(host, entries_.size());
    byDosText_.emplace(dosName.text(), entries_.size());
    entries_.push_back({host, std::move(dosName)});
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
