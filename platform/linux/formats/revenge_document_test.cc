// What the old word processors' documents read as, through the librevenge libraries: real
// files of each family (their sources and licences in documents/testdata/SOURCES.md), a few
// made from them, and the bombs.
#include "platform/linux/formats/revenge_document.h"

#include <gtest/gtest.h>
#include <libabw/libabw.h>
#include <libetonyek/libetonyek.h>
#include <libmwaw/libmwaw.hxx>
#include <libstaroffice/libstaroffice.hxx>
#include <libwpd/libwpd.h>
#include <libwps/libwps.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/linux/formats/document_reader.h"
#include "platform/linux/formats/revenge_signatures.h"
#include "platform/linux/formats/revenge_text.h"
#include "platform/linux/formats/zip_package.h"
#include "testing/document_lines.h"
#include "testing/fixtures.h"
#include "testing/temp_directory.h"

namespace kolp {
namespace {

using Lines = std::vector<std::string>;

std::string documentFixture(const std::string& name) {
  return readFile(std::string(KOLP_DOCUMENTS_TESTDATA) + "/" + name);
}

FileStart startOf(const std::string& bytes) {
  return FileStart(reinterpret_cast<const std::uint8_t*>(bytes.data()), std::min<std::size_t>(bytes.size(), 4096));
}

Lines linesOf(const ConvertedText& text) { return documentLines(text.bytes); }

struct OldDocument {
  std::string name;
  DocumentKind kind;
  Lines firstLines;  // the text's first lines
  DocumentProperties properties;
  std::string leftOut = {};  // what a header, footer, note or hidden text holds, found in no line
};

void PrintTo(const OldDocument& c, std::ostream* out) { *out << c.name; }

class OldWordProcessorDocument : public ::testing::TestWithParam<OldDocument> {};

TEST_P(OldWordProcessorDocument, ReadsAsItsTextAndProperties) {
  const OldDocument& c = GetParam();
  const std::string bytes = documentFixture(c.name);
  EXPECT_EQ(documentKind(startOf(bytes)), c.kind);
  MemoryBytes memory(bytes);
  std::optional<ConvertedText> text = convertedText(memory);
  ASSERT_TRUE(text.has_value());
  const Lines lines = linesOf(*text);
  ASSERT_GE(lines.size(), c.firstLines.size());
  EXPECT_EQ(Lines(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(c.firstLines.size())), c.firstLines);
  EXPECT_EQ(text->properties, c.properties);
  if (c.leftOut.empty()) return;
  for (const std::string& line : lines) EXPECT_EQ(line.find(c.leftOut), std::string::npos) << line;
}

INSTANTIATE_TEST_SUITE_P(
    RealFiles, OldWordProcessorDocument,
    ::testing::Values(
        // WordPerfect 4.2, which has no signature.
        OldDocument{"WP4.wp", DocumentKind::unmarkedWordPerfect,
                    {"Dit is een test", "Test", "Test", "Test", "", "WIEH", "", "", "sdffads"}, {}},
        OldDocument{"WP5.wp", DocumentKind::wordPerfect, {"Page 1", "page 2"}, {}},
        // WordPerfect's 1,9 (the comma above) is the apostrophe it stood for.
        OldDocument{"apostrophe.wp", DocumentKind::wordPerfect, {"Don\u2019t Page 1", "page 2"}, {}},
        OldDocument{"WP6.wpd", DocumentKind::wordPerfect, {"Foo", "foo"}, {}, "Header"},
        OldDocument{"testWordPerfect_5_1.wp", DocumentKind::wordPerfect,
                    {"", "", "REPORT TITLE:  Western Gulf of Alaska Petroleum Development Scenarios Transportation "
                             "Systems Analysis."}, {}},
        // Its footer is a page number between dashes, and one word is hidden text.
        OldDocument{"Word_5.0_DOS.doc", DocumentKind::dosWordProcessor,
                    {"This document is written in Microsoft Word for DOS 5.0 and is written to test the features "
                     "in the libwps converter. ", "", "Copyright (C) 2015 Sean Young", "",
                     "This work is dedicated to the public domain. You can copy, modify, distribute and perform the "
                     "work, even for commercial purposes, all without asking permission.", "",
                     "Character properties (CHP):",
                     "bold italic underline strikeout double-underline all-caps Small-Caps  superscript subscript."},
                    {}, "hidden"},
        // Write's text is in the Windows code page, and its footer is left out.
        OldDocument{"Write_3.1.wri", DocumentKind::dosWordProcessor,
                    {"Test document for Write conversion", ""}, {}, "Footer"},
        // The text of this Works for DOS document is all in its footnotes.
        OldDocument{"Works_2.00A_DOS.wps", DocumentKind::dosWordProcessor, {""}, {}, "footnote"},
        OldDocument{"Works_4.5.wps", DocumentKind::ole2, {""}, {}},
        OldDocument{"Works_6.0.wps", DocumentKind::ole2, {""}, {}},
        // The same with the summary information of a Word letter put beside its streams: its
        // subject and title, which libwps does not read.
        OldDocument{"works-summary.wps", DocumentKind::ole2, {""}, {"Grant for the grist mill roof", "Report to the trustees"}},
        // The Macintosh's own character set.
        OldDocument{"MacWrite_4.5", DocumentKind::macWordProcessor,
                    {"Classe de premi\u00e8re S / Devoir n\u00b0 22 / Mercredi 15 avril 1987 "}, {}},
        OldDocument{"ClarisWorks_2.0", DocumentKind::macWordProcessor,
                    {"Classe de cinqui\u00e8me - Devoir  n\u00b0 10", "EXERCICE 1"}, {}},
        OldDocument{"MicrosoftWord_5.0", DocumentKind::macWordProcessor,
                    {"***  Classe de cinqui\u00e8me -  Devoir n\u00b0 11 -  Jeudi 3 d\u00e9cembre 1998  ***", "",
                     "Sujet n\u00b0 1"}, {}},
        OldDocument{"MicrosoftWorks_2.0", DocumentKind::macWordProcessor,
                    {"Classe de terminale  C  -  Devoir n\u00b0 1  -  Vendredi 25 septembre 92",
                     "  Th\u00e8me : barycentre"}, {}},
        OldDocument{"WriteNow_4.0", DocumentKind::macWordProcessor, {"normal - geneva 12", "14", "72"}, {},
                    "the header"},
        OldDocument{"Writer_3.1.sdw", DocumentKind::ole2, {"Col 1", "", "Col 2"}, {"", "testText1"}, "Header"},
        OldDocument{"SATZUNG.sdw", DocumentKind::ole2,
                    {"Satzung der Vereinigung mittelfr\u00e4nkischer Sch\u00fclerinnen und Sch\u00fcler e.V.", "",
                     "\u00a7 1 Name und Sitz des Vereins"},
                    {"", "Satzung der Vereinigung mittelfr\u00e4nkischer Sch\u00fclerinnen und Sch\u00fc"}},
        OldDocument{"hello.abw", DocumentKind::abiWord, {"hello world"}, {}},
        OldDocument{"hello.zabw", DocumentKind::gzip, {"hello world"}, {}},
        OldDocument{"Pages_5.pages", DocumentKind::zipArchive, {"A5 page."}, {}},
        // libetonyek gives the title of a Pages document as its subject.
        OldDocument{"pages4-file.pages", DocumentKind::zipArchive, {}, {"Metadata test", ""}},
        // OpenOffice.org 1: one with no mimetype member, told by its manifest, and one with it,
        // whose table row is one line.
        OldDocument{"testStarOffice-6.0-writer.sxw", DocumentKind::zipArchive,
                    {"", "Example Text\u00a0\u2014 Marginalia (the previous paragraph is Heading 1)"}, {}},
        OldDocument{"openoffice.sxw", DocumentKind::zipArchive,
                    {"Fenwick Mill Trust", "Dear   members,", "Slates and timber", "cell one\tcell two"},
                    {"Slates for the wheel house", "Letter to the mill trust"}, "Subject: a"}));

// The text stops at the twenty lines the search reads, in each library's long documents.
TEST(OldWordProcessorDocument, KeepsTheFirstTwentyLinesOfALongDocument) {
  for (const char* name : {"testWordPerfect_5_1.wp", "Word_5.0_DOS.doc", "Write_3.1.wri", "MacWrite_4.5", "SATZUNG.sdw"}) {
    const std::string bytes = documentFixture(name);
    MemoryBytes memory(bytes);
    std::optional<ConvertedText> text = convertedText(memory);
    ASSERT_TRUE(text.has_value()) << name;
    EXPECT_EQ(linesOf(*text).size(), 20u) << name;
  }
}

// Each library ends its reading when the collector throws, whether it catches the throw or
// lets it through, and calls the collector no more (the sanitizer build finds what a library
// leaks on the way). The text already holds nineteen lines, so the first paragraph fills it.
TEST(OldWordProcessorDocument, EndsEachLibrarysReadingOnceTheTextIsFull) {
  struct Reading {
    const char* name;
    std::function<void(librevenge::RVNGInputStream&, librevenge::RVNGTextInterface&)> parse;
  };
  const Reading readings[] = {
      {"WP5.wp", [](auto& in, auto& out) { libwpd::WPDocument::parse(&in, &out, nullptr); }},
      {"Write_3.1.wri", [](auto& in, auto& out) { libwps::WPSDocument::parse(&in, &out); }},
      {"MacWrite_4.5", [](auto& in, auto& out) { MWAWDocument::parse(&in, &out); }},
      {"SATZUNG.sdw", [](auto& in, auto& out) { STOFFDocument::parse(&in, &out); }},
      {"hello.abw", [](auto& in, auto& out) { libabw::AbiDocument::parse(&in, &out); }},
  };
  for (const Reading& reading : readings) {
    const std::string bytes = documentFixture(reading.name);
    std::unique_ptr<librevenge::RVNGInputStream> file =
        std::string(reading.name).ends_with(".sdw") ? compoundStream(bytes) : flatStream(bytes);
    DocumentText text;
    for (int n = 0; n < 19; ++n) text.addLine("before");
    TextCollector collector(text);
    try {
      reading.parse(*file, collector);
    } catch (const TextCollected&) {
    }
    EXPECT_EQ(text.lines().size(), 20u) << reading.name;
    EXPECT_NE(text.lines().back(), "before") << reading.name;
  }
  // Pages, through its package.
  const std::string bytes = documentFixture("Pages_5.pages");
  MemoryBytes memory(bytes);
  std::unique_ptr<ZipArchive> archive = ZipArchive::open(memory);
  ASSERT_TRUE(archive);
  ZipPackage package(*archive);
  LanguageTags languages;
  languages.keepLoaded();
  DocumentText text;
  for (int n = 0; n < 19; ++n) text.addLine("before");
  TextCollector collector(text);
  try {
    libetonyek::EtonyekDocument::parse(&package, &collector);
  } catch (const TextCollected&) {
  }
  Lines expected(19, "before");
  expected.push_back("A5 page.");
  EXPECT_EQ(text.lines(), expected);
}

// PC text files read as they always did: libwpd takes these two for WordPerfect 4.2, but they
// hold none of its function codes (C0 to FE); nor does any PC document of the tests read as
// a document's text, WordStar's high-bit letters and all.
TEST(OldWordProcessorDocument, LeavesPcTextFilesAsTheyAre) {
  for (const char* name : {"lf-documents/PATERSON.TXT", "pc-documents/ZSART2.WS"}) {
    const std::string bytes = fixture(name);
    librevenge::RVNGStringStream stream(reinterpret_cast<const unsigned char*>(bytes.data()),
                                        static_cast<unsigned>(bytes.size()));
    EXPECT_EQ(libwpd::WPDocument::isFileFormatSupported(&stream), libwpd::WPD_CONFIDENCE_EXCELLENT) << name;
    EXPECT_EQ(documentKind(startOf(bytes)), DocumentKind::none) << name;
  }
  for (const auto& entry : std::filesystem::directory_iterator(fixturePath("pc-documents"))) {
    const std::string bytes = readFile(entry.path());
    MemoryBytes memory(bytes);
    EXPECT_FALSE(convertedText(memory).has_value()) << entry.path();
  }
}

// The bombs: an AbiWord document whose XML inflates to 32 MiB, past what a member may, is not
// read; the document member of a Pages package that inflates to 64 MiB is never inflated
// past that either, and the package reads as its bytes.
TEST(OldWordProcessorDocument, InflatesNoBombPastAMember) {
  for (const char* name : {"bomb.zabw", "bomb.pages"}) {
    const std::string bytes = documentFixture(name);
    ASSERT_LT(bytes.size(), 70'000u);
    MemoryBytes memory(bytes);
    EXPECT_FALSE(convertedText(memory).has_value()) << name;
  }
  const std::string bytes = documentFixture("bomb.pages");
  MemoryBytes memory(bytes);
  std::unique_ptr<ZipArchive> archive = ZipArchive::open(memory);
  ASSERT_TRUE(archive);
  EXPECT_EQ(archive->wholeMember("Index/Document.iwa"), std::nullopt);
  EXPECT_TRUE(archive->wholeMember("Metadata/Properties.plist").has_value());
}

// The first bytes that make a document of each kind, and some that make none.
TEST(OldWordProcessorSignature, TellsEachKindByItsFirstBytes) {
  struct Start {
    std::string bytes;
    DocumentKind kind;
  };
  const std::string zeros(16, '\0');
  const Start starts[] = {
      {"\xFFWPC\x10\0\0\0", DocumentKind::wordPerfect},
      {std::string("\x31\xBE\0\0\0\xAB\0\0", 8), DocumentKind::dosWordProcessor},
      {std::string("\x32\xBE\0\0\0\xAB\0\0", 8), DocumentKind::dosWordProcessor},
      {std::string("\x01\xFE\x01\0\0\0\0\0", 8), DocumentKind::dosWordProcessor},
      {std::string("\xFE\x37\0\x23\0\0\0\0\0\0", 10), DocumentKind::macWordProcessor},
      {std::string("WriteNow\0\x02", 10), DocumentKind::macWordProcessor},
      {std::string("WriteNow is a word processor"), DocumentKind::none},
      {std::string("\x02\0\x37\0BOBO\0\0", 10), DocumentKind::macWordProcessor},
      {std::string("\0\0\0\x08\0\0\0\0\0\0\0\0\0\0\0\0\0\x01", 18), DocumentKind::macWordProcessor},
      // MacWrite Pro 0 begins with two dots, as a PC text's comment line does.
      {"..Minutes of the spring meeting\r\n", DocumentKind::none},
      {"\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<abiword version=\"0.7\">", DocumentKind::abiWord},
      {"<?xml version=\"1.0\"?>\n<office:document>", DocumentKind::none},
      {"\x1F\x8B\x08\0", DocumentKind::gzip},
      {"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", DocumentKind::ole2},
      // A group of WordPerfect 4.2 (C3, three bytes, C3) and one cut by the end of the start.
      {"Dear \xC3\x01\x02\x03\xC3members\n\xC9\x01", DocumentKind::unmarkedWordPerfect},
      // WordStar's high-bit letters close no groups; a UTF-8 text holds no function codes.
      {"Th\xE5 firs\xF4 line of a WordStar document\r\n", DocumentKind::none},
      {"R\xC3\xA9union du comit\xC3\xA9\n", DocumentKind::none},
      {"No function codes at all \x94\n", DocumentKind::none},
      // A byte FF is never outside a group.
      {"a\xFF\xC3\x01\x02\x03\xC3", DocumentKind::none},
  };
  for (const Start& s : starts) EXPECT_EQ(documentKind(startOf(s.bytes)), s.kind) << &s - starts;
}

// The collector, as the libraries call it: a table row is a line of its cells joined by a
// tab; what is left out gives nothing.
TEST(TextCollector, MakesOneLineOfEachParagraphAndTableRow) {
  DocumentText text;
  TextCollector collector(text);
  const librevenge::RVNGPropertyList none;
  librevenge::RVNGPropertyList hidden;
  hidden.insert("text:display", "none");
  collector.openHeader(none);
  collector.openParagraph(none);
  collector.insertText("Page header");
  collector.closeParagraph();
  collector.closeHeader();
  collector.openParagraph(none);
  collector.insertText("Dear");
  collector.insertSpace();
  collector.openSpan(hidden);
  collector.insertText("secret ");
  collector.closeSpan();
  collector.insertText("members,");
  collector.openFootnote(none);
  collector.openParagraph(none);
  collector.insertText("a note");
  collector.closeParagraph();
  collector.closeFootnote();
  collector.insertLineBreak();
  collector.insertText("second");
  collector.insertTab();
  collector.insertText("line");
  collector.closeParagraph();
  collector.openParagraph(hidden);
  collector.insertText("a hidden paragraph");
  collector.closeParagraph();
  collector.openTable(none);
  collector.openTableRow(none);
  for (const char* cell : {"Slates", "", "12"}) {
    collector.openTableCell(none);
    collector.openParagraph(none);
    collector.insertText(cell);
    collector.closeParagraph();
    collector.closeTableCell();
  }
  collector.closeTableRow();
  collector.closeTable();
  collector.openComment(none);
  collector.openParagraph(none);
  collector.insertText("a comment");
  collector.closeParagraph();
  collector.closeComment();
  collector.endDocument();
  EXPECT_EQ(text.lines(), (Lines{"Dear members,", "second line", "Slates\t\t12"}));
}

TEST(TextCollector, TakesTheSubjectAndATitleThatIsNoFileName) {
  struct Case {
    std::vector<std::pair<const char*, const char*>> metadata;
    DocumentProperties properties;
  };
  const Case cases[] = {
      {{{"dc:subject", "Roof repairs"}, {"dc:title", "Letter"}}, {"Roof repairs", "Letter"}},
      {{{"librevenge:descriptive-name", "Letter to the trust"}}, {"", "Letter to the trust"}},
      {{{"dc:title", "c:\\daten\\briefe\\mill.doc"}}, {}},
      {{{"dc:title", "\\\\server\\letters\\mill.wpd"}}, {}},
  };
  for (const Case& c : cases) {
    DocumentText text;
    TextCollector collector(text);
    librevenge::RVNGPropertyList metadata;
    for (const auto& [name, value] : c.metadata) metadata.insert(name, value);
    collector.setDocumentMetaData(metadata);
    EXPECT_EQ(text.properties(), c.properties);
  }
}

TEST(WordPerfectSpacingAccents, GivesTheSpacingAccentsAndApostropheBack) {
  EXPECT_EQ(wordPerfectSpacingAccents("l\u0313\u00e9cole"), "l\u2019\u00e9cole");
  EXPECT_EQ(wordPerfectSpacingAccents("a\u0300 b\u0302 c\u0303 d\u0301 e\u0308"), "a` b^ c~ d\u00b4 e\u00a8");
  EXPECT_EQ(wordPerfectSpacingAccents("\u0304D plain"), "\u00afD plain");
  // Bytes that are no character are the replacement character.
  EXPECT_EQ(wordPerfectSpacingAccents("x\xCC"), "x\uFFFD");
}

}  // namespace
}  // namespace kolp
