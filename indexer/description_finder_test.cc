#include "indexer/description_finder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "testing/fixtures.h"
#include "testing/index_pass_harness.h"
#include "testing/memory_searches.h"
#include "testing/temp_directory.h"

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

// Each search runs twice: on the lines the pass reads, and replayed from the search of the
// document's first chunk made ahead of the pass, as the read-ahead makes it, where it makes one.
const bool bothReadings[] = {false, true};

// The pass over a listing that names MEMO.TXT, the case's document: one entry per
// description, in order.
void expectFound(const FinderCase& c, const std::string& listing) {
  for (bool ahead : bothReadings) {
    SCOPED_TRACE(std::string(c.what) + (ahead ? ", searched ahead" : ", read"));
    IndexPassHarness h;
    MemorySearches searches(h.disk);
    h.disk.put("DIRLIST", listing);
    h.disk.put("MEMO.TXT", c.document);
    h.runPass(ahead ? &searches : nullptr);
    EXPECT_TRUE(h.catalogIs(pageHeader(1) + entries(c.descriptions)));
    EXPECT_EQ(h.state.filesIndexed, static_cast<int>(c.descriptions.size()));
  }
}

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
  for (const FinderCase& c : cases) expectFound(c, "MEMO     TXT     1024   4-22-88  10:00a\r\n\x1a");
}

// n lines of ordinary text as written on Linux.
std::string linuxLines(int n) {
  std::string text;
  for (int i = 0; i < n; ++i) text += "text\n";
  return text;
}

// Documents written on Linux: a line feed ends each line, so the lines are counted as a user
// sees them, and a UTF-8 description is spelled in ASCII.
TEST(DescriptionFinder, FindsTheDescriptionsOfDocumentsWrittenOnLinux) {
  const FinderCase cases[] = {
      {"a comment line on line 2", "Hello\n..Second-line comment\n", {"Second-line comment"}},
      {"a memo", "From: x\nTo: y\nSubject: LF memo subject\nDate: today\n\nBody\n", {"LF memo subject"}},
      {"an accented subject", "Subject: R\u00e9union du comit\u00e9 \u2014 budget 2027\n",
       {"Reunion du comite - budget 2027"}},
      {"141 inside a character", "Subject: T\u014dky\u014d\nDate: today\n", {"Tokyo"}},
      {"a comment line on line 5", linuxLines(4) + "..fifth\n", {"fifth"}},
      {"a comment line on line 6", linuxLines(5) + "..sixth\n", {}},
      {"blank lines before a comment line", "\n\n\n\n..after four blank lines\n", {"after four blank lines"}},
      {"keywords on lines 20 and 21", linuxLines(19) + "Subject: twenty\nSubject: twenty-one\n",
       {"twenty"}},
      {"a UTF-8 memo with CR LF line ends", "Subject: Caf\u00e9 \u00ab Le Ch\u00e2teau \u00bb\r\n",
       {"Cafe << Le Chateau >>"}},
      {"no line end at all", "Subject: R\u00e9sum\u00e9", {"Resume"}},
      // A PC document's high bits, in a file that is no UTF-8, are read as before.
      {"a PC memo beside them", "Subject: Caf\xe9\x8d\nau lait\r\n\x1a", {"Cafi\r au lait"}},
  };
  // The listing is written on Linux too.
  for (const FinderCase& c : cases) expectFound(c, "MEMO     TXT     1024   4-22-88  10:00a\n");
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
    for (bool ahead : bothReadings) {
      SCOPED_TRACE(std::string(c.fixture) + (ahead ? ", searched ahead" : ", read"));
      IndexPassHarness h;
      MemorySearches searches(h.disk);
      h.disk.put("DIRLIST", "MEMO     TXT\r\n\x1a");
      h.disk.put("MEMO.TXT", fixture(std::string("pc-documents/") + c.fixture));
      h.runPass(ahead ? &searches : nullptr);
      EXPECT_TRUE(h.catalogIs(pageHeader(1) + entries(c.descriptions)));
    }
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

// n lines of 159 bytes with their line ends.
std::string lines159(int n) {
  std::string text;
  for (int i = 0; i < n; ++i) text += std::string(157, 'x') + "\r\n";
  return text;
}

// The text filled out to a whole chunk.
std::string wholeChunkOf(const std::string& text) { return text + std::string(4096 - text.size(), 'y'); }

// The search of a document's first chunk: made only where the search reads nothing past the
// chunk of a document that goes on past it, so that the pass's own reading would learn no
// more; a document whole in its chunk is searched to its end.
TEST(DescriptionFinder, SearchesTheFirstChunkOnlyWhenItReadsNothingPastIt) {
  const struct {
    const char* what;
    std::string chunk;
    bool whole;
    bool searched;
    int linesRead;
    std::vector<int> foundLines;
  } cases[] = {
      {"an empty file", "", true, true, 0, {}},
      // The zero bytes that complete its block are one more line.
      {"a short memo", "To: all\r\nSubject: memo\r\nbody\r\n", true, true, 4, {2}},
      {"a comment line ends the search", "text\r\n..comment\r\nSubject: never read\r\n", true, true, 2, {2}},
      {"a Ctrl-Z ends the text within a whole chunk", wholeChunkOf("Subject: one\r\n\x1a"), false, true, 1, {1}},
      {"twenty lines within a whole chunk", wholeChunkOf("Subject: top\r\n" + lines159(25)), false, true, 20, {1}},
      // Its second line is 2036 bytes long, read as eight lines of at most 255.
      {"a file of 16 whole blocks, read to its end", "Subject: s\r\n" + std::string(2048 - 12, 'w'), true, true, 9,
       {1}},
      {"a chunk read to its end, the document going on", wholeChunkOf("Subject: s\r\n"), false, false, 0, {}},
      {"a document of one chunk read to its end", wholeChunkOf("Subject: s\r\n"), true, true, 18, {1}},
      {"twenty lines reaching past a chunk, the document going on", std::string(4096, 'v'), false, false, 0, {}},
      {"more than a chunk", std::string(4097, 'u'), false, false, 0, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::optional<ChunkSearch> search =
        searchFirstChunk(std::span(reinterpret_cast<const std::uint8_t*>(c.chunk.data()), c.chunk.size()), c.whole);
    ASSERT_EQ(search.has_value(), c.searched);
    if (!search) continue;
    EXPECT_EQ(search->linesRead, c.linesRead);
    std::vector<int> lines;
    for (const ChunkSearch::Found& found : search->found) lines.push_back(found.line);
    EXPECT_EQ(lines, c.foundLines);
  }
}

// The search of a first chunk tells a UTF-8 text as the pass's own open tells it from the
// first blocks, for every start, at the ends of the chunk too.
TEST(DescriptionFinder, SearchOfTheFirstChunkTellsAUtf8TextAsThePassTellsIt) {
  const std::string accent = "R\xc3\xa9union du comit\xc3\xa9\n";
  const std::string euro = "\xe2\x82\xac";
  auto padded = [](std::string text, std::size_t size) {
    text.resize(size, 'x');
    return text;
  };
  const std::vector<std::pair<const char*, std::string>> starts = {
      {"plain ASCII", "Subject: figures\r\n"},
      {"UTF-8 accents", accent},
      {"a PC letter", "Caf\x82 au lait\r\n"},
      {"a UTF-8 character cut by the end of the chunk", padded(accent, 4095) + euro + "after"},
      {"a file of exactly one chunk", padded(accent, 4096)},
      {"a character cut by the end of a file shorter than a chunk", padded(accent, 4000) + "\xe2\x82"},
      {"a character cut by the end of a file of one chunk", padded(accent, 4094) + "\xe2\x82"},
      {"a Ctrl-Z before the first long character", "memo\r\n\x1a" + accent},
      {"a byte-order mark alone", "\xef\xbb\xbf"},
      {"WordStar's soft line ends", "word\x8d\nnext\r\n"},
  };
  for (const auto& [what, bytes] : starts) {
    SCOPED_TRACE(what);
    MemoryFiles memory;
    memory.put("DOC.TXT", bytes);
    FileSet files(memory);
    files.openInput(1, "DOC.TXT");
    ChunkSearch search;
    const std::string chunk = bytes.substr(0, 4096);
    searchFirstChunk(std::span(reinterpret_cast<const std::uint8_t*>(chunk.data()), chunk.size()),
                     bytes.size() <= 4096, search);
    EXPECT_EQ(search.encoding, files.encoding(1));
  }
}

TEST(DescriptionFinder, EndsTheRunOnADiskFaultWhileReadingADocument) {
  IndexPassHarness h;
  h.disk.put("DIRLIST", "MEMO     TXT\r\nNEXT     TXT\r\n\x1a");
  h.disk.put("MEMO.TXT", std::string(200, 'x') + "\r\nSubject: beyond\r\n\x1a");
  h.disk.failRead("MEMO.TXT", 1, FileFailure::mediaError);
  h.disk.put("NEXT.TXT", "Subject: not reached\r\n\x1a");
  EXPECT_EQ(h.runPassToError(), std::make_pair(72, 7100));
  // The catalog was not complete: none is left.
  EXPECT_EQ(h.disk.entries(), (std::vector<std::string>{"DIRLIST", "MEMO.TXT", "NEXT.TXT"}));
}

}  // namespace
}  // namespace kolp
