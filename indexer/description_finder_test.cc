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

// Each search runs twice: on the lines the pass reads, and on the note of its search that a
// worker ahead of the pass makes from the document's first chunk, where it makes one.
const bool bothReadings[] = {false, true};

void readWith(IndexPassHarness& h, bool noted) {
  if (noted) h.disk.holdFirstChunks(descriptionNoteOf);
}

// The pass over a listing that names MEMO.TXT, the case's document: one entry per
// description, in order.
void expectFound(const FinderCase& c, const std::string& listing) {
  for (bool noted : bothReadings) {
    SCOPED_TRACE(std::string(c.what) + (noted ? ", from the note" : ", read"));
    IndexPassHarness h;
    readWith(h, noted);
    h.disk.put("DIRLIST", listing);
    h.disk.put("MEMO.TXT", c.document);
    h.runPass();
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
    for (bool noted : bothReadings) {
      SCOPED_TRACE(std::string(c.fixture) + (noted ? ", from the note" : ", read"));
      IndexPassHarness h;
      readWith(h, noted);
      h.disk.put("DIRLIST", "MEMO     TXT\r\n\x1a");
      h.disk.put("MEMO.TXT", fixture(std::string("pc-documents/") + c.fixture));
      h.runPass();
      EXPECT_TRUE(h.catalogIs(pageHeader(1) + entries(c.descriptions)));
    }
  }
}

// Letters of a word processor: their lines first, and only when those give no description,
// or only empty ones, the subject property, or the title when the subject is missing or
// blank, spelled in ASCII and cleaned like any description. A text file has no properties.
TEST(DescriptionFinder, DescribesADocumentWhoseLinesGiveNothingByItsSubjectOrTitle) {
  const struct {
    const char* fixture;
    std::vector<std::string> descriptions;
  } cases[] = {
      {"subject.odt", {"Roof repairs for the grist mill"}},
      {"several.docx", {"Slates for the wheel house", "Timber for the sluice gate", "Paint for the railings"}},
      // The subject property is there too, but the lines gave a description.
      {"pandoc.docx", {"Church roof appeal"}},
      // Its Subject: paragraph is the twenty-second.
      {"late.odt", {"Grant for the grist mill roof"}},
      {"late.docx", {"Grant for the grist mill roof"}},
      {"title.odt", {"Letter to the mill trust"}},
      // A blank subject, and a title of 76 characters once spelled in ASCII.
      {"properties.docx", {"Visite du comite - etat des lieux, toiture et charpente du moulin"}},
      {"neither.odt", {}},
      {"excluded.odt", {"in the body"}},
      // A paragraph is one line, however long.
      {"long.docx", {"Found at paragraph 20"}},
      {"cjk.odt", {"Found at paragraph 20"}},
      // A table row is one line.
      {"memo.docx", {"Bell tower repairs"}},
      {"memo.odt", {"Bell tower repairs"}},
      // Its Subject: line ends at a line break and says nothing: the subject property
      // describes it.
      {"linebreak.odt", {"Grant for the grist mill roof"}},
      {"linebreak.docx", {"Grant for the grist mill roof"}},
      // What the author hid is not the text.
      {"hidden.odt", {"Visible words"}},
      {"hiddenruns.docx", {"Visible words"}},
      {"hidden.docx", {"Visible words", "hidden by a field"}},
      {"strict.docx", {"Roof repairs for the grist mill"}},
      {"deftype.docx", {"Roof repairs for the grist mill"}},
      {"template.dotm", {"Roof repairs for the grist mill"}},
      {"truncstored.docx", {"Roof repairs for the grist mill"}},
      // Web pages: a Subject: line, else the title.
      {"page.html", {"Church roof appeal"}},
      {"title.html", {"Letter to the mill trust"}},
      {"memo.html", {"Bell tower repairs"}},
      {"scripts.html", {"Set   as   typed", "Bell tower repairs"}},
      // An empty description goes before one that says something.
      {"emptyfirst.odt", {"", "Slates for the wheel house"}},
      // Word 97-2003: a deleted change, hidden text and a field's code are not the text; a
      // table's row is one line; an encrypted letter has only its properties, and a title that
      // is a file's path is no title.
      {"subject.doc", {"Roof repairs for the grist mill"}},
      {"late.doc", {"Grant for the grist mill roof"}},
      {"title.doc", {"Letter to the mill trust"}},
      {"excluded.doc", {"in the body"}},
      {"hidden.doc", {"Visible words", "hidden by a field"}},
      {"field.doc", {"Roof repairs for the mill"}},
      {"table.doc", {"Bell tower repairs Page 1 of 2"}},
      {"memo.doc", {"Bell tower repairs"}},
      {"linebreak.doc", {"Grant for the grist mill roof"}},
      {"encrypted.doc", {"Letter locked with a password"}},
      {"pathtitle.doc", {}},
#ifdef KOLP_PDF
      {"xmp.pdf", {"Grant for the grist mill roof"}},
      {"notext.pdf", {"Site plan of the mill"}},
      {"encrypted.pdf", {}},
      {"memo.pdf", {"Bell tower repairs"}},
      {"tabstop.pdf", {"Tab stop aligned subject"}},
      {"kerning.pdf", {"Kerning in a bold keyword"}},
      {"hidden.pdf", {"Visible words"}},
      {"docinfo.pdf", {"Cafe \"quoted\" - dash EUR 5"}},
#endif
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fixture);
    IndexPassHarness h;
    h.disk.put("DIRLIST", "MEMO     TXT\r\n\x1a");
    h.disk.put("MEMO.TXT", readFile(std::string(KOLP_DOCUMENTS_TESTDATA) + "/" + c.fixture));
    h.runPass();
    EXPECT_TRUE(h.catalogIs(pageHeader(1) + entries(c.descriptions)));
  }
  // Word documents of others: Word 6's subject, a field's result that is no Subject: line and
  // the subject property that gives the entry instead.
  for (const auto& [fixture, descriptions] : {std::pair<const char*, std::vector<std::string>>{
                                                  "testWORD6.doc", {"Gym class featuring a brown fox and lazy dog"}},
                                              {"testWORD_various.doc", {"Subject is here"}},
                                              {"commented-table.doc", {}}}) {
    SCOPED_TRACE(fixture);
    IndexPassHarness h;
    h.disk.put("DIRLIST", "MEMO     TXT\r\n\x1a");
    h.disk.put("MEMO.TXT", readFile(fixturePath(std::string("word-documents/") + fixture)));
    h.runPass();
    EXPECT_TRUE(h.catalogIs(pageHeader(1) + entries(descriptions)));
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

// The note of a search made from a document's first chunk: made only where the search reads
// nothing past the chunk's blocks, so that the pass's own reading would learn no more.
TEST(DescriptionFinder, NotesASearchFromTheFirstChunkOnlyWhenItReadsNothingPastIt) {
  const struct {
    const char* what;
    std::string chunk;
    bool noted;
    int linesRead;
    std::vector<int> findingLines;
  } cases[] = {
      {"an empty file", "", true, 0, {}},
      // The zero bytes that complete its block are one more line.
      {"a short memo", "To: all\r\nSubject: memo\r\nbody\r\n", true, 4, {2}},
      {"a comment line ends the search", "text\r\n..comment\r\nSubject: never read\r\n", true, 2, {2}},
      {"a Ctrl-Z ends the text within a whole chunk",
       wholeChunkOf("Subject: one\r\n\x1a"), true, 1, {1}},
      {"twenty lines within a whole chunk", wholeChunkOf("Subject: top\r\n" + lines159(25)), true, 20, {1}},
      // Its second line is 2036 bytes long, read as eight lines of at most 255.
      {"a file of 16 whole blocks, read to its end", "Subject: s\r\n" + std::string(2048 - 12, 'w'), true, 9, {1}},
      {"a whole chunk read to its end", wholeChunkOf("Subject: s\r\n"), false, 0, {}},
      {"twenty lines reaching past a whole chunk", std::string(4096, 'v'), false, 0, {}},
      {"more than a chunk", std::string(4097, 'u'), false, 0, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<FileNote> made = descriptionNoteOf(
        std::span(reinterpret_cast<const std::uint8_t*>(c.chunk.data()), c.chunk.size()), false);
    ASSERT_EQ(made != nullptr, c.noted);
    if (!made) continue;
    const auto& note = dynamic_cast<const DescriptionNote&>(*made);
    EXPECT_EQ(note.linesRead, c.linesRead);
    std::vector<int> lines;
    for (const auto& [line, finding] : note.findings) lines.push_back(line);
    EXPECT_EQ(lines, c.findingLines);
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
