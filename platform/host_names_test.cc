#include "platform/host_names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kolp {
namespace {

ShortFileName columns(const std::string& eleven) {
  EXPECT_EQ(eleven.size(), 11u) << eleven;
  ShortFileName name;
  if (eleven.size() != 11) return name;
  std::copy(eleven.begin(), eleven.end(), name.columns.begin());
  return name;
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

TEST(HostNameLookup, FollowsEntriesAddedAndRemoved) {
  HostNameIndex index({"notes"});
  index.add("NOTES");
  EXPECT_EQ(index.find(columns("NOTES      ")), "NOTES");
  index.remove("NOTES");
  EXPECT_EQ(index.find(columns("NOTES      ")), "notes");
  index.remove("notes");
  index.remove("notes");  // a second removal changes nothing
  EXPECT_EQ(index.find(columns("NOTES      ")), std::nullopt);
}

}  // namespace
}  // namespace kolp
