#include "platform/host_names.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

#include "dos_names/dos_names.h"

namespace kolp {
namespace {

ShortFileName columns(const std::string& eleven) {
  EXPECT_EQ(eleven.size(), 11u) << eleven;
  ShortFileName name;
  if (eleven.size() != 11) return name;
  std::copy(eleven.begin(), eleven.end(), name.columns.begin());
  return name;
}

// The columns of a name of the 8 + 3 form; nothing for any other.
std::optional<ShortFileName> columnsOf(const std::string& text) {
  std::size_t dot = text.find('.');
  std::string base = text.substr(0, dot);
  std::string extension = dot == std::string::npos ? "" : text.substr(dot + 1);
  if (base.size() > 8 || extension.size() > 3) return std::nullopt;
  return columns(base + std::string(8 - base.size(), ' ') + extension + std::string(3 - extension.size(), ' '));
}

TEST(HostName, DropsTrailingBlanksOfEachPartAndJoinsWithADot) {
  struct Case {
    const char* columns;
    const char* host;
  };
  for (const Case& c : {Case{"README  TXT", "README.TXT"}, Case{"README     ", "README"},
                        Case{"ABCDEFGHTXT", "ABCDEFGH.TXT"}, Case{"A B     T X", "A B.T X"},
                        Case{"AB      C  ", "AB.C"}, Case{"           ", ""}}) {
    EXPECT_EQ(hostName(columns(c.columns)), c.host) << c.columns;
  }
}

TEST(HostName, ADriveLetterDoesNotChangeTheHostName) {
  ShortFileName onB = columns("NOTES      ");
  onB.drive = 2;
  EXPECT_EQ(hostName(onB), "NOTES");
}

TEST(HostName, OnlyNamesOfTheDirectoryItselfArePlain) {
  EXPECT_TRUE(isPlainHostName("NOTES.TXT"));
  EXPECT_TRUE(isPlainHostName(".TXT"));
  EXPECT_FALSE(isPlainHostName(""));
  EXPECT_FALSE(isPlainHostName("."));
  EXPECT_FALSE(isPlainHostName(".."));
  EXPECT_FALSE(isPlainHostName("A/B"));
  EXPECT_FALSE(isPlainHostName("/ETC"));
}

TEST(HostNameLookup, TakesTheExactSpellingFirstThenIgnoresLetterCase) {
  std::vector<std::string> entries = {"readme.txt", "README.TXT", "Notes", "memo.Txt"};
  EXPECT_EQ(findHostEntry(columns("README  TXT"), entries), "README.TXT");
  EXPECT_EQ(findHostEntry(columns("readme  txt"), entries), "readme.txt");
  EXPECT_EQ(findHostEntry(columns("NOTES      "), entries), "Notes");
  EXPECT_EQ(findHostEntry(columns("MEMO    TXT"), entries), "memo.Txt");
  EXPECT_EQ(findHostEntry(columns("MEMO       "), entries), std::nullopt);
  EXPECT_EQ(findHostEntry(columns("NOTES   X  "), entries), std::nullopt);
}

TEST(HostNameLookup, PicksTheFirstInByteOrderAmongNamesThatDifferOnlyInCase) {
  std::vector<std::string> entries = {"memo", "Memo", "mEMO"};
  EXPECT_EQ(findHostEntry(columns("MEMO       "), entries), "Memo");
  std::vector<std::string> reversed = {"mEMO", "Memo", "memo"};
  EXPECT_EQ(findHostEntry(columns("MEMO       "), reversed), "Memo");
}

TEST(HostNameLookup, FoldsOnlyAsciiLettersAndReachesOtherNamesByTheirAliases) {
  // 0x81 and 0x9a are u and U with umlaut in the PC character set; the host does not know.
  // A name with such bytes is not of the 8.3 form, so it is listed under an alias.
  std::vector<std::string> entries = {"\x81" "BER", "Quarterly report.txt"};
  EXPECT_EQ(findHostEntry(columns("\x81" "BER       "), entries), "\x81" "BER");
  EXPECT_EQ(findHostEntry(columns("\x81" "ber       "), entries), std::nullopt);
  EXPECT_EQ(findHostEntry(columns("\x9a" "BER       "), entries), std::nullopt);
  EXPECT_EQ(findHostEntry(columns("_BER~1     "), entries), "\x81" "BER");
  EXPECT_EQ(findHostEntry(columns("quarte~1txt"), entries), "Quarterly report.txt");
}

// The rule finds by spellings, with an index of the unusual names only, the entry that the
// whole table of DOS names (the one kolpent lists a directory by) gives for a listed name:
// checked over directories made at random from names that collide in every way the table
// tells apart.
TEST(HostNameLookup, FindsTheEntryTheTableOfDosNamesGivesInEveryDirectory) {
  const std::vector<std::string> pool = {
      "memo",       "MEMO",        "Memo",         "mEMO",          "memo.txt",
      "MEMO.TXT",   "Memo.Txt",    "MEMO~1",       "memo~1",        "MEMO~1.TXT",
      "note.txt",   "NOTE.TXT",    "Note.txt",     "Quarterly report.txt",
      "quarterly summary.txt",     "QUARTE~1.TXT", "quarte~2.txt",  "a.b.c",
      "A B",        "\x81" "BER", "readme",       "README",        "x",
      "X.Y",        "long name",   "LONGNA~1",     ".hidden",       "memo.txt.bak"};
  std::mt19937 random(20);
  for (int round = 0; round < 300; ++round) {
    std::vector<std::string> entries;
    for (const std::string& name : pool) {
      if (random() % 3 == 0) entries.push_back(name);
    }
    std::vector<std::string> asked;
    const DosNameTable table(entries);
    for (const DosNameTable::Entry& entry : table.entries()) {
      asked.push_back(entry.dosName.text());
    }
    for (const std::string& name : pool) {
      if (fitsDosForm(name)) asked.insert(asked.end(), {name, withLetters(name, false), withLetters(name, true)});
    }
    for (const std::string& text : asked) {
      std::optional<ShortFileName> name = columnsOf(text);
      if (!name) continue;
      EXPECT_EQ(findHostEntry(*name, entries), resolveDosName(entries, hostName(*name)))
          << text << " in a directory of " << ::testing::PrintToString(entries);
    }
  }
}

}  // namespace
}  // namespace kolp
