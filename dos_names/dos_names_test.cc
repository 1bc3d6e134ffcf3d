/*
 * These tests hold the naming rules to exact results: which host names pass as 8.3, which alias
 * the others get, how a DOS name leads back to its host file, and which aliases survive a second
 * listing. Most go through a DosNameTable, which sorts its input, so their hosts may stand in any
 * order. The tests that call dosColumnsOf or dosColumnsKeeping directly pass string views and must
 * supply hosts already in bytewise order, each once, with the vector of strings outliving the
 * views.
 */
#include "dos_names/dos_names.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace kolp {
namespace {

// Hidden files and hosts that are not in the table both come out as "(none)". Its lower-case
// letters keep it apart from real results, since listed names are in capitals.
std::string listedAs(const DosNameTable& table, const std::string& host) {
  const auto name = table.dosNameOf(host);
  return name ? name->text() : "(none)";
}

TEST(DosNames, FitsDosFormOnlyForOneToEightNameAndOneToThreeExtensionCharacters) {
  for (const char* fits : {"MEMO.TXT", "memo.txt", "README", "A", "ABCDEFGH.ABC", "X.Y",
                           "A~1.TXT", "(C)$#.@!", "10-07-86.LOG", "{x}^_`.'&%"}) {
    EXPECT_TRUE(fitsDosForm(fits)) << fits;
  }
  // The form is split at the first dot: "A.B.C" leaves "B.C", short enough for an extension but
  // holding a dot, which is not allowed there. "MEMO." fails because a dot must be followed by at
  // least one character.
  for (const char* notFit : {"", "ABCDEFGHI", "ABCDEFGHI.TXT", "MEMO.TEXT", "MEMO.", ".TXT",
                              "A.B.C", "MY MEMO", "A+B", "A,B", "A;B", "A=B", "A[1]", "A\tB",
                              "caf\xc3\xa9", "a:b", "a\\b", "a*b", "a?b", "a\"b", "a<b>", "a|b"}) {
    EXPECT_FALSE(fitsDosForm(notFit)) << notFit;
  }
}

struct NameCase {
  const char* host;
  const char* dos;
};

TEST(DosNames, GivesEachNameItsCapitalsOrAShortAlias) {
  // The last dot divides a name for its alias, and earlier dots are dropped: "a.b.c" becomes AB
  // with extension C. A name of nothing but blanks leaves an empty basis, which becomes "_".
  // "memo." has a short base but not the 8.3 form, so it gets a number too. Two literals are split
  // after their escapes because a hex escape takes in every hex digit that follows, and the "b" or
  // "e" would become part of it.
  const NameCase cases[] = {
      {"memo.txt", "MEMO.TXT"},
      {"Letter.Doc", "LETTER.DOC"},
      {"README", "README"},
      {"Quarterly report.final.txt", "QUARTE~1.TXT"},
      {"verylongname", "VERYLO~1"},
      {"notes.text", "NOTES~1.TEX"},
      {"backup.tar.gz", "BACKUP~1.GZ"},
      {"a.b.c", "AB~1.C"},
      {"memo.", "MEMO~1"},
      {"cost+tax.txt", "COST_T~1.TXT"},
      {"a\tb.txt", "A_B~1.TXT"},
      // Letters that are not ASCII as the descriptions spell them; "_" for what has no
      // ASCII spelling, and for bytes that are not UTF-8.
      {"r\xc3\xa9sum\xc3\xa9.doc", "RESUME~1.DOC"},
      {"r\xc3\xa9union caf\xc3\xa9.txt", "REUNIO~1.TXT"},
      {"\xc3\xbc" "bersicht.txt", "UBERSI~1.TXT"},
      {"\xc3\x86gir stra\xc3\x9f" "e.txt", "AEGIRS~1.TXT"},
      {"na\xc3\xafve.d\xc3\xa9j\xc3\xa0", "NAIVE~1.DEJ"},
      {"\xe6\x97\xa5\xe6\x9c\xac.txt", "__~1.TXT"},
      {"caf\xe9.txt", "CAF_~1.TXT"},
      {"my memo", "MYMEMO~1"},
      {"   .txt", "_~1.TXT"},
      {"x.t t", "X~1.TT"},
      {"catalog", "CATALOG"},
      {".profile", "(none)"},
      {".hidden file.txt", "(none)"},
  };
  for (const auto& c : cases) {
    // One table per name, so no other case can have taken a number and each alias ends in ~1.
    const DosNameTable table({c.host});
    EXPECT_EQ(listedAs(table, c.host), c.dos) << c.host;
  }
}

// Capitals sort before small letters, so the order is MEMO.TXT, Memo.txt, memo.TXT, memo.txt. The
// first takes the plain form and the other three count up from 1 in that order.
TEST(DosNames, LetsTheNameInCapitalsKeepThePlainFormAmongCaseVariants) {
  const DosNameTable table({"memo.txt", "Memo.txt", "MEMO.TXT", "memo.TXT"});
  EXPECT_EQ(listedAs(table, "MEMO.TXT"), "MEMO.TXT");
  EXPECT_EQ(listedAs(table, "Memo.txt"), "MEMO~1.TXT");
  EXPECT_EQ(listedAs(table, "memo.TXT"), "MEMO~2.TXT");
  EXPECT_EQ(listedAs(table, "memo.txt"), "MEMO~3.TXT");
}

// The two 8.3 names are entered before any alias is made, even though "memo~2.txt" sorts last.
// "memo..txt" has the basis MEMO, finds ~1 and ~2 taken and ends at ~3. "memo,1.txt" has a basis
// of its own, MEMO_1, and so starts at 1.
TEST(DosNames, NeverGivesAnAliasThatAnotherEntryHasAsItsOwnName) {
  const DosNameTable table({"memo..txt", "MEMO~1.TXT", "memo~2.txt", "memo,1.txt"});
  EXPECT_EQ(listedAs(table, "MEMO~1.TXT"), "MEMO~1.TXT");
  EXPECT_EQ(listedAs(table, "memo~2.txt"), "MEMO~2.TXT");
  EXPECT_EQ(listedAs(table, "memo,1.txt"), "MEMO_1~1.TXT");
  EXPECT_EQ(listedAs(table, "memo..txt"), "MEMO~3.TXT");
}

TEST(DosNames, ShortensTheBasisAsTheNumberGrows) {
  std::vector<std::string> hosts;
  // Starting at 100 keeps the numbers three digits wide, so bytewise order is also the order of i.
  // The tenth name needs "~10", three columns, which leaves five of the eight for the basis:
  // QUART~10.
  for (int i = 0; i < 11; ++i) hosts.push_back("Quarterly report " + std::to_string(100 + i) + ".txt");
  const DosNameTable table(hosts);
  EXPECT_EQ(listedAs(table, hosts[0]), "QUARTE~1.TXT");
  EXPECT_EQ(listedAs(table, hosts[8]), "QUARTE~9.TXT");
  EXPECT_EQ(listedAs(table, hosts[9]), "QUART~10.TXT");
  EXPECT_EQ(listedAs(table, hosts[10]), "QUART~11.TXT");
}

TEST(DosNames, NumbersAliasesPerBasisAndExtension) {
  const DosNameTable table({"long name one.txt", "long name one.doc", "long name two.txt"});
  EXPECT_EQ(listedAs(table, "long name one.doc"), "LONGNA~1.DOC");
  EXPECT_EQ(listedAs(table, "long name one.txt"), "LONGNA~1.TXT");
  EXPECT_EQ(listedAs(table, "long name two.txt"), "LONGNA~2.TXT");
}

TEST(DosNames, DerivesTheSameNamesWhateverTheOrderTheDirectoryIsReadIn) {
  std::vector<std::string> hosts = {"b long name.txt", "a long name.txt", "MEMO.TXT", "memo.txt",
                                    "a long name.doc", "Memo.txt", "a_long_n.txt", "z"};
  // The constructor takes its vector by value, so hosts keeps its order here and can be rearranged
  // for the next two tables.
  const DosNameTable sorted(hosts);
  std::reverse(hosts.begin(), hosts.end());
  const DosNameTable reversed(hosts);
  std::rotate(hosts.begin(), hosts.begin() + 3, hosts.end());
  const DosNameTable rotated(hosts);
  ASSERT_EQ(sorted.entries().size(), hosts.size());
  for (const auto& host : hosts) {
    EXPECT_EQ(listedAs(reversed, host), listedAs(sorted, host)) << host;
    EXPECT_EQ(listedAs(rotated, host), listedAs(sorted, host)) << host;
  }
  // "a long name.doc" has the same basis but another extension, and "a_long_n.txt" fits 8.3 with
  // exactly eight characters, so neither takes ALONGN~1.TXT.
  EXPECT_EQ(listedAs(sorted, "a long name.txt"), "ALONGN~1.TXT");
  EXPECT_EQ(listedAs(sorted, "b long name.txt"), "BLONGN~1.TXT");
}

TEST(DosNames, ListsEntriesInBytewiseOrderWithDistinctNames) {
  const DosNameTable table({"zeta", ".hidden", "Alpha.txt", "alpha.txt", "beta"});
  std::vector<std::string> hosts;
  std::vector<std::string> dosTexts;
  for (const auto& e : table.entries()) {
    hosts.push_back(e.hostName);
    dosTexts.push_back(e.dosName.text());
  }
  EXPECT_EQ(hosts, (std::vector<std::string>{"Alpha.txt", "alpha.txt", "beta", "zeta"}));
  EXPECT_EQ(dosTexts, (std::vector<std::string>{"ALPHA.TXT", "ALPHA~1.TXT", "BETA", "ZETA"}));
  EXPECT_EQ(table.entries()[1].dosName, (DosName{"ALPHA~1", "TXT"}));
}

struct ResolveCase {
  const char* dosName;
  const char* host;  // nullptr: no entry
};

TEST(DosNames, ResolvesAnExactHostNameFirstThenTheListedNameWithoutRegardToCase) {
  const std::vector<std::string> hosts = {"memo.txt", "MEMO.TXT", "Quarterly report.final.txt",
                                          "readme", "catalog", "CATALOG", ".profile", "notes",
                                          "catalog.txt"};
  // "Catalog" is no host name, so it is put in capitals and finds the entry listed as CATALOG,
  // while "catalog" itself is listed as CATALO~1. A DOS name must match whole: "QUARTE~1" without
  // its extension finds nothing. ".PROFILE" fails because hidden files have no DOS name and the
  // exact match heeds letter case.
  const ResolveCase cases[] = {
      {"MEMO.TXT", "MEMO.TXT"},
      {"memo.txt", "memo.txt"},  // an exact host name wins over the listed names
      {"MEMO~1.TXT", "memo.txt"},
      {"Memo.Txt", "MEMO.TXT"},
      {"QUARTE~1.TXT", "Quarterly report.final.txt"},
      {"quarte~1.txt", "Quarterly report.final.txt"},
      {"README", "readme"},
      {"CATALOG", "CATALOG"},
      {"Catalog", "CATALOG"},
      {"CATALO~1", "catalog"},
      {"NOTES", "notes"},
      {"CATALOG.TXT", "catalog.txt"},
      {"NOTES.TXT", nullptr},
      {"MEMO~2.TXT", nullptr},
      {"QUARTE~1", nullptr},
      {".PROFILE", nullptr},
      {"PROFILE", nullptr},
  };
  const DosNameTable table(hosts);
  for (const auto& c : cases) {
    const auto found = table.resolve(c.dosName);
    EXPECT_EQ(found.value_or("(none)"), c.host ? c.host : "(none)") << c.dosName;
    // The single look-up gets the same unsorted hosts and must agree with the table, also where
    // nothing is found.
    EXPECT_EQ(resolveDosName(hosts, c.dosName), found) << c.dosName;
  }
}

// The rule over a sorted list of names gives what the table gives, in the same order.
TEST(DosNames, GivesTheColumnsOfEachSortedNameAsTheTableListsIt) {
  const std::vector<std::string> hosts = {".hidden", "MEMO.TXT", "Memo.txt", "Quarterly report.txt",
                                          "catalog", "memo.txt", "r\xc3\xa9union.txt"};
  const std::vector<std::string_view> views(hosts.begin(), hosts.end());
  const std::vector<DosColumns> columns = dosColumnsOf(views);
  const DosNameTable table(hosts);
  ASSERT_EQ(columns.size(), hosts.size());
  for (std::size_t i = 0; i < hosts.size(); ++i) {
    const auto listed = table.dosNameOf(hosts[i]);
    // Blank columns and a missing table entry must go together, in both directions.
    EXPECT_EQ(columns[i] == noDosColumns, !listed) << hosts[i];
    if (listed) {
      EXPECT_EQ(dosNameIn(columns[i]), *listed) << hosts[i];
    }
  }
  const DosColumns memo1 = columnsOf({"MEMO~1", "TXT"});
  // Six characters, two filling blanks, the blank between the parts and three of extension make
  // the 12 columns.
  EXPECT_EQ(std::string(memo1.begin(), memo1.end()), "MEMO~1   TXT");
  EXPECT_EQ(dosNameIn(columnsOf({"README", ""})), (DosName{"README", ""}));
}

// The DOS name of each of `hosts` (in bytewise order) with the aliases of an earlier listing
// kept, "" for none; `earlier` holds "NAME.EXT" or "" for each name, and the names in
// `byRule` are found by the rule alone.
std::vector<std::string> keeping(const std::vector<std::string>& hosts, const std::vector<std::string>& earlier,
                                 const std::vector<std::string>& byRule = {}) {
  const std::vector<std::string_view> views(hosts.begin(), hosts.end());
  // One element per host, in the same order, because dosColumnsKeeping reads the earlier aliases
  // by the index of the host.
  std::vector<DosColumns> wished;
  for (const std::string& alias : earlier) {
    const auto dot = alias.find('.');
    const std::string extension = dot == std::string::npos ? "" : alias.substr(dot + 1);
    wished.push_back(alias.empty() ? noDosColumns : columnsOf({alias.substr(0, dot), extension}));
  }
  const auto onlyByRule = [&](std::size_t i, const DosColumns&) {
    return std::find(byRule.begin(), byRule.end(), hosts[i]) != byRule.end();
  };
  std::vector<std::string> names;
  for (const DosColumns& c : dosColumnsKeeping(views, wished, onlyByRule)) {
    names.push_back(c == noDosColumns ? "" : dosNameIn(c).text());
  }
  return names;
}

// A directory listed before keeps the aliases its names had; only names new to it, and names
// whose alias can no longer be theirs, get new ones.
TEST(DosNames, KeepsTheAliasesOfAnEarlierListing) {
  struct Case {
    const char* what;
    std::vector<std::string> hosts;  // in bytewise order
    std::vector<std::string> earlier;
    std::vector<std::string> byRule;
    std::vector<std::string> listed;
  };
  // In the first case both old names keep ~1 and ~2, so the new one between them gets ~3, although
  // the rule alone would give it ~2. New numbers are searched from 1 again, so gaps are filled:
  // where two names wish for ~4, the second gets ~1. In the case with the control byte, that name
  // sorts first and holds ~1 by the rule; "report 0.txt" then loses its earlier ~1 and moves to
  // ~2.
  const Case cases[] = {
      {"a name added between two others",
       {"report 0.txt", "report 00.txt", "report 1.txt"},
       {"REPORT~1.TXT", "", "REPORT~2.TXT"},
       {},
       {"REPORT~1.TXT", "REPORT~3.TXT", "REPORT~2.TXT"}},
      {"a name removed: its alias is free for a new name",
       {"report 00.txt", "report 1.txt"},
       {"", "REPORT~2.TXT"},
       {},
       {"REPORT~1.TXT", "REPORT~2.TXT"}},
      {"a renamed file is a new name",
       {"report 1.txt", "report one.txt"},
       {"REPORT~2.TXT", ""},
       {},
       {"REPORT~2.TXT", "REPORT~1.TXT"}},
      {"an alias that is no longer one of the name's own",
       {"report 0.txt", "report 1.txt"},
       {"REPORT~1.DOC", "REPORT~9.TXT"},
       {},
       {"REPORT~1.TXT", "REPORT~9.TXT"}},
      {"a real 8.3 name wins its own name",
       {"REPORT~1.TXT", "report 0.txt"},
       {"", "REPORT~1.TXT"},
       {},
       {"REPORT~1.TXT", "REPORT~2.TXT"}},
      {"a name of the 8.3 form takes its own name once it is free",
       {"memo.txt"},
       {"MEMO~1.TXT"},
       {},
       {"MEMO.TXT"}},
      {"a case variant keeps its alias beside the name in capitals",
       {"MEMO.TXT", "MeMO.txt", "MeMo.TxT", "memo.txt"},
       {"", "", "MEMO~1.TXT", "MEMO~2.TXT"},
       {},
       {"MEMO.TXT", "MEMO~3.TXT", "MEMO~1.TXT", "MEMO~2.TXT"}},
      {"a name found only by the rule keeps the rule's alias; the earlier one goes to a new number",
       {"report\x01.txt", "report 0.txt"},
       {"", "REPORT~1.TXT"},
       {"report\x01.txt"},
       {"REPORT~1.TXT", "REPORT~2.TXT"}},
      {"one alias wished by two names: the first in bytewise order",
       {"report 0.txt", "report 1.txt"},
       {"REPORT~4.TXT", "REPORT~4.TXT"},
       {},
       {"REPORT~4.TXT", "REPORT~1.TXT"}},
      {"hidden files get no name",
       {".report 0.txt", "report 0.txt"},
       {"REPORT~1.TXT", "REPORT~3.TXT"},
       {},
       {"", "REPORT~3.TXT"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(keeping(c.hosts, c.earlier, c.byRule), c.listed) << c.what;
  }
}

// When what the earlier listing gave is what the rule gives, the names are the rule's, whichever
// names keep an earlier alias, get a new one or are found by the rule alone.
TEST(DosNames, GivesTheRulesNamesWhereTheEarlierListingGaveThem) {
  std::vector<std::string> hosts;
  for (const char* stem : {"letter to ann", "letter to bob", "MEMO", "memo", "Memo", "notes.dates", "ABCDEF"}) {
    for (const char* ext : {".txt", ".TXT", ".doc", ""}) hosts.push_back(std::string(stem) + ext);
  }
  for (int i = 0; i < 14; ++i) hosts.push_back("ABCDEF" + std::to_string(i) + " x.txt");
  // Case variants of one 8.3 name, whose aliases ABCDE~10 and up meet those of ABCDEF.
  for (int i = 0; i < 14; ++i) {
    std::string variant = "abcde.txt";
    for (std::size_t bit = 0; bit < 5; ++bit) {
      // The bits of i choose the letters put in capitals, which makes each variant different: 5 is
      // binary 101 and gives "AbCde.txt".
      if ((i >> bit) & 1) variant[bit] = static_cast<char>(variant[bit] - 'a' + 'A');
    }
    hosts.push_back(variant);
  }
  std::sort(hosts.begin(), hosts.end());
  const std::vector<std::string_view> views(hosts.begin(), hosts.end());
  const std::vector<DosColumns> byRule = dosColumnsOf(views);
  // ABCDEF shortened for "~10" is ABCDE, so both groups come to ABCDE~10.TXT. Exactly one may have
  // it; the other must go on to a later number.
  ASSERT_EQ(std::count(byRule.begin(), byRule.end(), columnsOf({"ABCDE~10", "TXT"})), 1);
  for (std::size_t kept : {1, 2, 3}) {
    for (std::size_t pinned : {0, 2, 5}) {
      std::vector<DosColumns> earlier(hosts.size(), noDosColumns);
      // Index 0 is set for each value of kept, and no host here is hidden, so the earlier listing
      // is never wholly blank and dosColumnsKeeping cannot simply return the rule's result.
      for (std::size_t i = 0; i < hosts.size(); i += kept) earlier[i] = byRule[i];
      // With pinned 0 no name is found by the rule alone, and testing that first avoids a
      // remainder by zero. With 5 it is names 1, 6, 11 and so on.
      const auto onlyByRule = [pinned](std::size_t i, const DosColumns&) { return pinned != 0 && i % pinned == 1; };
      EXPECT_EQ(dosColumnsKeeping(views, earlier, onlyByRule), byRule) << "every " << kept << ", " << pinned;
    }
  }
}

// The answer comes from comparing the DOS name with the host name in capitals; a "~" by itself
// does not make an alias.
TEST(DosNames, TellsAnAliasFromTheNameInCapitals) {
  EXPECT_FALSE(isAliasOf({"MEMO", "TXT"}, "memo.txt"));
  EXPECT_FALSE(isAliasOf({"MEMO", "TXT"}, "MEMO.TXT"));
  EXPECT_TRUE(isAliasOf({"MEMO~1", "TXT"}, "Memo.txt"));
  EXPECT_TRUE(isAliasOf({"QUARTE~1", "TXT"}, "Quarterly report.txt"));
  EXPECT_FALSE(isAliasOf({"ABCDEF~1", "TXT"}, "abcdef~1.txt"));  // its own name
}

struct AliasFormCase {
  DosName listed;
  const char* host;
  bool isItsForm;
};

TEST(DosNames, KnowsTheFormsOfTheAliasesANameCanHave) {
  // The alias is built again from the host and the number read, then compared. "~1234567" fills
  // eight columns and leaves no room for the basis. "QUARTE~01" reads as 1 and is rebuilt as
  // QUARTE~1, so it differs; "QUART~1" fails the same way.
  const AliasFormCase cases[] = {
      {{"QUARTE~1", "TXT"}, "Quarterly report.final.txt", true},
      {{"QUARTE~7", "TXT"}, "Quarterly report.final.txt", true},
      {{"QUART~10", "TXT"}, "Quarterly report.final.txt", true},
      {{"QUA~1234", "TXT"}, "Quarterly report.final.txt", true},
      {{"~1234567", "TXT"}, "Quarterly report.final.txt", true},
      {{"MEMO~3", "TXT"}, "memo.txt", true},
      {{"REUNIO~1", "TXT"}, "r\xc3\xa9union caf\xc3\xa9.txt", true},
      {{"DRAFT~1", ""}, "draft.", true},
      {{"QUARTE~1", "TXT"}, "Quarterly report.final.doc", false},  // another extension
      {{"QUARTE~1", ""}, "Quarterly report.final.txt", false},
      {{"QUARTE~0", "TXT"}, "Quarterly report.final.txt", false},
      {{"QUARTE~01", "TXT"}, "Quarterly report.final.txt", false},
      {{"QUARTE~10", "TXT"}, "Quarterly report.final.txt", false},  // nine columns
      {{"QUART~1", "TXT"}, "Quarterly report.final.txt", false},    // basis cut too soon
      {{"QUARTE", "TXT"}, "Quarterly report.final.txt", false},
      {{"QUARTE~", "TXT"}, "Quarterly report.final.txt", false},
      {{"QUARTE~X", "TXT"}, "Quarterly report.final.txt", false},
      {{"MEMO", "TXT"}, "memo.txt", false},
      {{"NOTE~1", "TXT"}, "memo.txt", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(hasAliasFormOf(c.listed, c.host), c.isItsForm) << c.listed.text() << " for " << c.host;
  }
}

TEST(DosNames, KnowsAnExtensionLongerThanThreeColumns) {
  // Cut to three columns, some of these would pass for another kind of file: "letters.batch" gets
  // the extension BAT.
  for (const char* longer : {"holiday.dates", "draft.comments", "reply.saved", "letters.batch",
                             "login.defs", "bash.bashrc", "notes.d\xc3\xa4t\xc3\xa4", "x.markdown"}) {
    EXPECT_TRUE(hasLongExtension(longer)) << longer;
  }
  // Length is counted after the alias spelling: the blank ending "notes.dat " is dropped, which
  // leaves three characters. Just the text after the last dot counts, so "a.d.e.f" has one.
  for (const char* shorter : {"setup.bat", "NOTES.DAT", "prog.c", "my prog.c", "README", "draft.",
                              "notes.dat ", "a.d.e.f", "backup.tar.gz", "caf\xc3\xa9.d\xc3\xa9"}) {
    EXPECT_FALSE(hasLongExtension(shorter)) << shorter;
  }
}

}  // namespace
}  // namespace kolp
