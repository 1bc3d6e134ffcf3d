// kolpent's reading of the DIRLIST it replaces, and the DOS names it then gives a directory.
// The input is an earlier DIRLIST, then the directory's names one a line, then bytes that
// choose where the listing is cut in two pieces and which names are found by the rule alone.
//
// Checked: the listing read in two pieces gives what it gives read whole; each alias it gives
// a name is one of that name's aliases, and no alias goes to two names; the DOS names given
// with them are all different, a name of the 8.3 form whose capitals the rule gives it keeps
// them, a name found by the rule alone has the rule's alias, any other name has one of its own
// aliases, the earlier one when it was not taken first by such a name; and the rule's own
// names given as the earlier listing give the rule's names back.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "dos_names/dos_names.h"
#include "fuzz/fuzz_support.h"
#include "kolpent/listing.h"

namespace kolp::fuzz {
namespace {

std::vector<std::string> namesOf(const std::string& part) {
  std::set<std::string> names;
  std::size_t start = 0;
  while (start <= part.size()) {
    const std::size_t end = std::min(part.find('\n', start), part.size());
    if (end > start) names.insert(part.substr(start, end - start));
    start = end + 1;
  }
  return {names.begin(), names.end()};
}

EarlierAliases readIn(std::string_view listing, std::size_t cut) {
  EarlierAliases earlier;
  earlier.read(listing.substr(0, cut));
  earlier.read(listing.substr(cut));
  earlier.finish();
  return earlier;
}

void checkEarlier(const std::vector<std::string_view>& names, const std::vector<DosColumns>& earlier) {
  std::set<DosColumns> given;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (earlier[i] == noDosColumns) continue;
    require(hasAliasFormOf(dosNameIn(earlier[i]), names[i]), "an earlier alias is one of its name's aliases");
    require(given.insert(earlier[i]).second, "no earlier alias goes to two names");
  }
}

void checkGiven(const std::vector<std::string_view>& names, const std::vector<DosColumns>& earlier,
                const std::vector<DosColumns>& byRule, const std::vector<bool>& alone,
                const std::vector<DosColumns>& listed) {
  std::set<DosColumns> seen;
  std::set<DosColumns> takenFirst;  // the 8.3 names and the aliases found by the rule alone
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (byRule[i] == noDosColumns) continue;
    const bool plain = !isAliasOf(dosNameIn(byRule[i]), names[i]);
    if (plain || alone[i]) takenFirst.insert(byRule[i]);
  }
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i][0] == '.') require(listed[i] == noDosColumns, "a hidden file has no DOS name");
    if (listed[i] == noDosColumns) continue;
    require(seen.insert(listed[i]).second, "no two names have one DOS name");
    const DosName name = dosNameIn(listed[i]);
    if (byRule[i] != noDosColumns && !isAliasOf(dosNameIn(byRule[i]), names[i])) {
      require(listed[i] == byRule[i], "an 8.3 name keeps its own name");
    } else if (alone[i]) {
      require(listed[i] == byRule[i], "a name found by the rule alone has the rule's alias");
    } else {
      require(hasAliasFormOf(name, names[i]), "a name has one of its own aliases");
      if (earlier[i] != noDosColumns && takenFirst.count(earlier[i]) == 0) {
        require(listed[i] == earlier[i], "a name keeps the earlier alias no name took first");
      }
    }
  }
}

}  // namespace
}  // namespace kolp::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kolp;
  using namespace kolp::fuzz;
  std::vector<std::string> parts = splitParts(data, size);
  parts.resize(std::max<std::size_t>(parts.size(), 3));
  const std::string& listing = parts[0];
  const std::string& choices = parts[2];
  const std::vector<std::string> hostNames = namesOf(parts[1]);
  const std::vector<std::string_view> names(hostNames.begin(), hostNames.end());

  const std::size_t cut = choices.empty() ? 0 : listing.size() * static_cast<std::uint8_t>(choices[0]) / 255;
  const EarlierAliases whole = readIn(listing, listing.size());
  const EarlierAliases pieces = readIn(listing, cut);
  const std::vector<DosColumns> earlier = whole.aliasesOf(names);
  require(pieces.aliasesOf(names) == earlier, "read in two pieces, the listing gives what it gives whole");
  checkEarlier(names, earlier);

  std::vector<bool> alone(names.size(), false);
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::size_t at = 1 + i / 8;
    alone[i] = at < choices.size() && ((static_cast<std::uint8_t>(choices[at]) >> (i % 8)) & 1) != 0;
  }
  const auto foundByRuleAlone = [&](std::size_t i, const DosColumns&) { return static_cast<bool>(alone[i]); };
  const std::vector<DosColumns> byRule = dosColumnsOf(names);
  const std::vector<DosColumns> listed = dosColumnsKeeping(names, earlier, foundByRuleAlone);
  checkGiven(names, earlier, byRule, alone, listed);
  require(dosColumnsKeeping(names, byRule, foundByRuleAlone) == byRule,
          "the rule's own names as the earlier ones give the rule's names");
  return 0;
}
