#include "indexer/description_finder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "testing/index_pass_harness.h"

namespace kolp {
namespace {

using namespace std::string_literals;

// n lines of ordinary text, each with its line end.
std::string plainLines(int n) {
  std::string text;
  for (int i = 0; i < n; ++i) text += "text\r\n";
  return text;
}

std::string entries(const std::vector<std::string>& descriptions) {
  std::string lines;
  for (const std::string& description : descriptions) lines += "MEMO    .TXT:" + description + "\r\n";
  return lines;
}

struct FinderCase {
  const char* what;
  std::string document;
  std::vector<std::string> descriptions;
};

TEST(DescriptionFinder, FindsCommentAndKeywordLinesByTheirRules) {
  const FinderCase cases[] = {
      {"an empty document", "", {}},
      {"two dots and nothing after them", "..\r\nSubject: later\r\n\x1a", {""}},
      {"a blank before the two dots", " ..not a comment\r\n\x1a", {}},
      {"a comment line on line 5", plainLines(4) + "..fifth\r\n\x1a", {"fifth"}},
      {"a comment line on line 6", plainLines(5) + "..sixth\r\n\x1a", {}},
      {"a comment line on line 6 with a keyword", plainLines(5) + "..Subject: sixth\r\n\x1a", {"sixth"}},
      {"keywords on lines 2, 7, 19 and 21",
       plainLines(1) + "Subject: two\r\n" + plainLines(4) + "Subject: seven\r\n" + plainLines(11) +
           "SUBJECT: nineteen\r\n" + plainLines(1) + "Subject: twenty-one\r\n\x1a",
       {"two", "seven", "nineteen"}},
      {"keywords in other forms", "subject: small\r\nSubject : spaced\r\nSUBJECT; semicolon\r\n\x1a", {}},
      {"the capital keyword standing further right", "Subject: mixed SUBJECT: capital\r\n\x1a", {"capital"}},
      {"the capital keyword twice", "SUBJECT: first SUBJECT: second\r\n\x1a", {"first SUBJECT: second"}},
      {"a keyword before a comment line",
       "Subject: memo\r\ntext\r\n..comment\r\nSubject: never read\r\n\x1a",
       {"memo", "comment"}},
      {"a comment line holding a keyword", "..note Subject: kept\r\n\x1a", {"note Subject: kept"}},
      {"a keyword ending the line", "Filed under SUBJECT:\r\n\x1a", {""}},
      {"paragraphs joined by soft line ends",
       "one\x8d\ntwo\x8d\nthree\x8d\nfour\x8d\nfive\r\n..second line\r\n\x1a",
       {"second line"}},
      {"a soft line end inside the description", "..first\x8d\nsecond\r\n\x1a", {"first\r second"}},
      {"a physical line longer than 255 characters", std::string(255, 'x') + "..tail\r\n\x1a", {"tail"}},
      {"a keyword on the 20th line read", std::string(19 * 255, 'x') + "Subject: late\r\n\x1a", {"late"}},
      {"a keyword on the 21st line read", std::string(20 * 255, 'x') + "Subject: late\r\n\x1a", {}},
      {"zero bytes", "Sub\0ject: z\0ero\r\n\x1a"s, {"zero"}},
      {"an early Ctrl-Z", "Subject: kept\r\n\x1aSubject: after the end\r\n", {"kept"}},
      {"no Ctrl-Z and no line end", "Subject: unended", {"unended"}},
      {"a keyword line across the block end",
       std::string(120, 'x') + "\r\nSUBJECT: across the block end\r\n\x1a",
       {"across the block end"}},
  };
  for (const FinderCase& c : cases) {
    SCOPED_TRACE(c.what);
    IndexPassHarness h;
    h.disk.put("DIRLIST", "MEMO     TXT     1024   4-22-88  10:00a\r\n\x1a");
    h.disk.put("MEMO.TXT", c.document);
    h.runPass();
    EXPECT_TRUE(h.catalogIs(pageHeader(1) + entries(c.descriptions)));
    EXPECT_EQ(h.state.filesIndexed, static_cast<int>(c.descriptions.size()));
  }
}

TEST(DescriptionFinder, FindsTheDescriptionsOfRealDocuments) {
  const struct {
    const char* fixture;
    std::vector<std::string> descriptions;
  } cases[] = {
      // Lines 3 and 4 are both comment lines; the first ends the search.
      {"CONSRC.DOC", {"File CONSRC.DOC Source code documentation for ATS confidence"}},
      // Two dots, then a carriage return without a line feed: the line ends there.
      {"MDCS.TUT", {""}},
      // The comment line is line 5, the last that counts.
      {"FILES.DOC", {""}},
      {"FANLED.DOC", {".14 Jul 85... (see end of file for update info)"}},
      {"UNDOCCPM.DOC", {"Undocumented CP/M BDOS Features"}},
      {"KPMOVCPM.DOC", {"Making MOVCPM work on a Kaypro 1"}},
      // Lines end in CR CR LF, so every physical line counts as two.
      {"BGSCRIP1.DOC", {"BGii customization scripts"}},
      {"MEMO1981.SIG", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fixture);
    IndexPassHarness h;
    h.disk.put("DIRLIST", "MEMO     TXT\r\n\x1a");
    h.disk.put("MEMO.TXT", fixture(c.fixture));
    h.runPass();
    EXPECT_TRUE(h.catalogIs(pageHeader(1) + entries(c.descriptions)));
  }
}

TEST(DescriptionFinder, FindsTheKeywordOfALineAtItsFirstPosition) {
  const struct {
    std::string line;
    int position;
  } cases[] = {
      {"", 0},
      {"SUBJECT", 0},
      {"SUBJECT:", 1},
      {"Subject:", 1},
      {":::::::SUBJECT:", 8},
      {"Re:Subject: x", 4},
      {"Subject: one SUBJECT: two", 14},
      {"SUBJECT: one Subject: two", 1},
      {"Subject: one Subject: two", 1},
      {"SUBJECT: one SUBJECT: two", 1},
      {"SUBJECTSUBJECT:", 8},
      {"SUBJECT:SUBJECT:", 1},
      {"subject: SUBJECT : Subject; SUBJEC: ubject:", 0},
      {"Sub\x00ject:"s, 0},
      {std::string(247, 'x') + "Subject:", 248},
      {std::string(200, ':') + "SUBJECT:" + std::string(47, ':'), 201},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(keywordPosition(c.line), c.position);
  }
}

// The one look at the colons must give what the two searches give: the first "SUBJECT:" of
// the line, else its first "Subject:". Lines are made of every sequence of three pieces
// that keywords, their near misses and other colons can be built from, at several offsets.
TEST(DescriptionFinder, FindsTheKeywordAsTheTwoSearchesDo) {
  const std::string pieces[] = {"SUBJECT:", "Subject:", "SUBJECT", "Subject", ":", "x",
                                "SUBJECT;", "subject:", "UBJECT:", " "};
  auto byTheTwoSearches = [](const Text& line) {
    int p = findText(line, Text("SUBJECT:"));
    return p > 0 ? p : findText(line, Text("Subject:"));
  };
  int lines = 0;
  int found = 0;
  for (const std::string& lead : {std::string(), std::string(3, 'y'), std::string(7, ':')}) {
    for (const std::string& a : pieces) {
      for (const std::string& b : pieces) {
        for (const std::string& c : pieces) {
          Text line(lead + a + b + c);
          int expected = byTheTwoSearches(line);
          ASSERT_EQ(keywordPosition(line.bytes()), expected) << line.bytes();
          ++lines;
          if (expected > 0) ++found;
        }
      }
    }
  }
  // Both outcomes occur often among the lines tried.
  EXPECT_GT(found, lines / 4);
  EXPECT_LT(found, lines * 3 / 4);
}

// The places of a line at which a keyword may begin are tested 64, then 16 at a time, the
// last 16 together even where they overlap, and a line of fewer than 16 places colon by
// colon: a keyword in every place of lines of every length around those edges, with other
// colons, near misses that begin with "S" and end with a colon seven bytes on, and a
// "Subject:" before it or after it, is found as the two searches find it.
TEST(DescriptionFinder, FindsTheKeywordInEveryPlaceOfLinesOfEveryLength) {
  auto byTheTwoSearches = [](const Text& line) {
    int p = findText(line, Text("SUBJECT:"));
    return p > 0 ? p : findText(line, Text("Subject:"));
  };
  const std::string keywords[] = {"SUBJECT:", "Subject:"};
  for (std::size_t length = 8; length <= 160; ++length) {
    for (const std::string& keyword : keywords) {
      for (std::size_t at = 0; at + keyword.size() <= length; ++at) {
        std::string line(length, 'x');
        for (std::size_t colon = 3; colon < length; colon += 11) {
          line[colon] = ':';
          // Every other colon ends a near miss: "S", six bytes, the colon.
          if (colon >= 7 && colon % 2 == 0) line[colon - 7] = 'S';
        }
        line.replace(at, keyword.size(), keyword);
        // A "Subject:" further on, or before, where there is room for one.
        if (at + 16 + 8 <= length) line.replace(at + 16, 8, "Subject:");
        if (at >= 12) line.replace(at - 12, 8, "Subject:");
        ASSERT_EQ(keywordPosition(line), byTheTwoSearches(Text(line))) << line;
      }
    }
  }
}

// Lines of every length with no keyword, only near misses in every place: "S" and a colon
// seven bytes on around "SUBJECT" and "Subject" spelt wrong, give 0.
TEST(DescriptionFinder, FindsNoKeywordInNearMissesOfEveryLength) {
  const std::string misses[] = {"SUBJECX:", "Subjec::", "SUBJECt:", "SxBJECT:", "SUBJECT;"};
  for (std::size_t length = 0; length <= 160; ++length) {
    for (const std::string& miss : misses) {
      for (std::size_t at = 0; at + miss.size() <= std::max<std::size_t>(length, miss.size()); ++at) {
        std::string line(length, ':');
        if (at + miss.size() <= length) line.replace(at, miss.size(), miss);
        ASSERT_EQ(keywordPosition(line), 0) << line;
      }
    }
  }
}

TEST(DescriptionFinder, EndsTheRunOnADiskFaultWhileReadingADocument) {
  IndexPassHarness h;
  h.disk.put("DIRLIST", "MEMO     TXT\r\nNEXT     TXT\r\n\x1a");
  h.disk.put("MEMO.TXT", std::string(200, 'x') + "\r\nSubject: beyond\r\n\x1a");
  h.disk.failRead("MEMO.TXT", 1, FileFailure::mediaError);
  h.disk.put("NEXT.TXT", "Subject: not reached\r\n\x1a");
  EXPECT_EQ(h.runPassToError(), std::make_pair(72, 7100));
  EXPECT_TRUE(h.catalogIs(pageHeader(1)));
}

}  // namespace
}  // namespace kolp
