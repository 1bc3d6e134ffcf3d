// The RTF tokenizer over real files of Word and WordPad (testdata/rtf-documents/) and over
// small documents written here, each showing one rule. LibreOffice's and pandoc's RTF letters
// are read in document_converter_test.cc.
#include "platform/linux/formats/rtf_document.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/linux/formats/file_path.h"
#include "testing/fixtures.h"

namespace kolp {
namespace {

using Lines = std::vector<std::string>;

// Holds its lines and properties by value, so they outlive the DocumentText that readRtf fills and
// drops.
struct Read {
  Lines lines;
  DocumentProperties properties;
};

// Each call makes a new parser, so no case can lean on code pages that an earlier one opened. The
// test of a parser used twice builds its own instead.
Read readRtf(std::string_view rtf) {
  MemoryBytes bytes(rtf);
  DocumentText text;
  RtfParser reader;
  reader.read(bytes, text);
  return {text.lines(), text.properties()};
}

Lines linesOf(std::string_view rtf) { return readRtf(rtf).lines; }

// Bytes that count how far they were read.
class CountedBytes : public MemoryBytes {
 public:
  using MemoryBytes::MemoryBytes;
  // The furthest point is kept with max, so a read that goes back or repeats does not lower it,
  // and a failed read counts for nothing. 16384 bytes got at offset 16384 make `end` 32768.
  std::optional<std::size_t> readAt(std::uint64_t offset, std::span<std::uint8_t> room) override {
    std::optional<std::size_t> got = MemoryBytes::readAt(offset, room);
    if (got) end = std::max(end, offset + *got);
    return got;
  }
  std::uint64_t end = 0;
};

TEST(RtfDocument, ReadsRealFilesInTheCodePagesOfTheirFonts) {
  // Word's: Japanese in fonts of \fcharset128 (Shift JIS), the title in \ansicpg932.
  const Read japanese = readRtf(fixture("rtf-documents/testRTF-ms932.rtf"));
  // The two empty strings at the end are empty paragraphs of the file, which count as lines. In
  // the properties below, the subject comes first and the title second.
  EXPECT_EQ(japanese.lines, (Lines{"Hello", "\u3053\u3093\u306b\u3061\u306f", "Test", "\u30c6\u30b9\u30c8", "", ""}));
  EXPECT_EQ(japanese.properties, (DocumentProperties{"", "\u30bf\u30a4\u30c8\u30eb"}));
  // WordPad's: Polish in a font of \fcharset238 (code page 1250).
  EXPECT_EQ(linesOf(fixture("rtf-documents/testRTFWindowsCodepage1250.rtf")),
            (Lines{"za\u017c\u00f3\u0142\u0107 g\u0119\u015bl\u0105 ja\u017a\u0144",
                   "ZA\u017b\u00d3\u0141\u0106 G\u0118\u015aL\u0104 JA\u0179\u0143", ""}));
  // Word 2010's: Czech in a font of \fcharset238, under \ansicpg1252.
  const Lines czech = linesOf(fixture("rtf-documents/testRTFWord2010CzechCharacters.rtf"));
  // An ASSERT, as the lines below index into the list: a shorter one ends the test here instead of
  // being read past its end.
  ASSERT_EQ(czech.size(), 4u);
  EXPECT_EQ(czech[0], "\u010cl\u00e1nek t\u00fddne");
  EXPECT_EQ(czech[1], "\u010c\u00e1st svitku s textem Knihy Izaj\u00e1\u0161");
  EXPECT_TRUE(czech[2].starts_with("Svitky od Mrtv\u00e9ho mo\u0159e jsou starov\u011bk\u00e9 \u017eidovsk\u00e9"));
  // A long paragraph is one line, cut at the end of a character within its 255 bytes.
  EXPECT_LE(czech[2].size(), 255u);
  // A cut at the end of a character gives up at most three of the 255 bytes, as UTF-8 takes up to
  // four for one; a line much shorter would mean the cut fell too early.
  EXPECT_GT(czech[2].size(), 250u);
}

// One rule with the smallest document that shows it. The whole list of lines is compared, so an
// extra empty line fails a case as a wrong character does.
struct Case {
  const char* rule;
  std::string rtf;
  Lines lines;
};

// GoogleTest finds this by the namespace of Case, so it has to stay beside it; a failure then
// names the rule instead of dumping the bytes of the struct.
void PrintTo(const Case& c, std::ostream* out) { *out << c.rule; }

class RtfText : public ::testing::TestWithParam<Case> {};

TEST_P(RtfText, ReadsAsItsLines) { EXPECT_EQ(linesOf(GetParam().rtf), GetParam().lines); }

INSTANTIATE_TEST_SUITE_P(Characters, RtfText, ::testing::Values(
    Case{"one stand-in after each \\u", "{\\rtf1\\uc1 R\\u233?union \\u8364\\'80}", {"R\u00e9union \u20ac"}},
    Case{"two stand-ins", "{\\rtf1\\uc2 caf\\u233\\'81\\'82s}", {"caf\u00e9s"}},
    Case{"none", "{\\rtf1\\uc0 caf\\u233 s}", {"caf\u00e9s"}},
    Case{"a stand-in is a control word too", "{\\rtf1 \\u8212\\emdash x}", {"\u2014x"}},
    Case{"the group's end ends the stand-ins", "{\\rtf1\\uc3 {\\u233}x}", {"\u00e9x"}},
    Case{"\\uc holds in its group", "{\\rtf1 {\\uc2\\u233??}\\u233?x}", {"\u00e9\u00e9x"}},
    Case{"a negative unit", "{\\rtf1 \\u-3913?}", {"\uf0b7"}},
    Case{"a surrogate pair", "{\\rtf1 \\u-10179?\\u-8704?!}", {"\U0001F600!"}},
    Case{"a lone surrogate", "{\\rtf1 a\\u-10179?b\\u-8704?c}", {"abc"}},
    Case{"the document's code page", "{\\rtf1\\ansi\\ansicpg1251 \\'cf\\'e8\\'f1\\'fc\\'ec\\'ee}", {"\u041f\u0438\u0441\u044c\u043c\u043e"}},
    Case{"the Mac's", "{\\rtf1\\mac \\'8e\\'87}", {"\u00e9\u00e1"}},
    Case{"the font's character set",
         "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fcharset0 Arial;}{\\f1\\fcharset161 Greek;}}\\'e1{\\f1 \\'e1}\\'e1}",
         {"\u00e1\u03b1\u00e1"}},
    Case{"the default font's", "{\\rtf1\\ansi\\deff1{\\fonttbl{\\f1\\fcharset204 Cyr;}}\\'c0\\plain\\'c1}",
         {"\u0410\u0411"}},
    Case{"the font's \\cpg, and a font table without groups",
         "{\\rtf1{\\fonttbl\\f0\\froman Times;\\f2\\cpg1253 Greek;}\\f2\\'e2}", {"\u03b2"}},
    Case{"two bytes a character", "{\\rtf1{\\fonttbl{\\f1\\fcharset128 Mincho;}}\\f1 \\'82\\'a0\\'83A}",
         {"\u3042\u30a2"}},
    Case{"a byte that is no character", "{\\rtf1\\ansicpg1252 a\\'81b}", {"a\ufffdb"}},
    Case{"a code page iconv does not know is 1252", "{\\rtf1\\ansicpg77777 \\'e9}", {"\u00e9"}},
    Case{"escaped braces and backslashes, named characters",
         "{\\rtf1 \\{x\\}\\\\ \\lquote a\\rquote  \\ldblquote b\\rdblquote\\~\\endash\\_\\-\\bullet}",
         {"{x}\\ \u2018a\u2019 \u201cb\u201d\u00a0\u2013-\u2022"}},
    Case{"8-bit bytes of the file itself", "{\\rtf1\\ansi caf\xe9}", {"caf\u00e9"}}));

// The blank after a control word such as \par only ends the word, but \'0d has a fixed length, so
// the blank after it is text: hence " f". In a table the last cell adds no tab, an empty cell
// leaves two tabs side by side, and a \par inside a cell becomes a blank, so that the row stays
// one line.
INSTANTIATE_TEST_SUITE_P(Lines, RtfText, ::testing::Values(
    Case{"\\par, \\line, \\sect, \\page and \\'0d end a line",
         "{\\rtf1 a\\par b\\line c\\sect d\\page e\\'0d f\\\ng}", {"a", "b", "c", "d", "e", " f", "g"}},
    Case{"line ends of the file are no text", "{\\rtf1 Sub\r\nject:\n x\\par}", {"Subject: x"}},
    Case{"a tab", "{\\rtf1 Subject:\\tab x\tz}", {"Subject:\tx\tz"}},
    Case{"empty paragraphs are lines", "{\\rtf1 \\par\\par x\\par}", {"", "", "x"}},
    Case{"a table row is a line, its cells joined by tabs",
         "{\\rtf1 \\trowd\\cellx1\\cellx2\\pard\\intbl To:\\cell the clerk\\cell\\row"
         "\\trowd\\pard\\intbl Subject:\\cell \\cell Bells\\par for May\\cell\\row\\pard After\\par}",
         {"To:\tthe clerk", "Subject:\t\tBells for May", "After"}},
    Case{"nothing after the document's group", "{\\rtf1 a\\par}Subject: after\\par}", {"a"}},
    Case{"a brace that closes no group ends the read", "a\\par}b\\par", {"a"}},
    Case{"a last paragraph without \\par", "{\\rtf1 a\\par b}", {"a", "b"}},
    Case{"a file cut short", "{\\rtf1 a\\par {\\b b", {"a", "b"}}));

// The four bytes after \bin4 are braces on purpose: taken for groups, they would end the document
// before "b". A \par within what is left out ends no line, and hidden text ends at \v0, at \plain
// or with its group.
INSTANTIATE_TEST_SUITE_P(LeftOut, RtfText, ::testing::Values(
    Case{"\\* destinations", "{\\rtf1 a{\\*\\bkmkstart Subject: x}b{\\*\\unknown {c}}d}", {"abd"}},
    Case{"tables of the header", "{\\rtf1{\\fonttbl{\\f0 Subject;}}{\\colortbl;\\red0;}{\\stylesheet{\\s0 Normal;}}a}",
         {"a"}},
    Case{"headers, footers, notes, comments",
         "{\\rtf1{\\header h\\par}{\\footerl f\\par}a{\\footnote n}{\\annotation c}\\chftn b\\par}", {"ab"}},
    Case{"pictures, with their binary data", "{\\rtf1 a{\\pict\\bin4 }}{{}b\\par}", {"ab"}},
    Case{"an object", "{\\rtf1 a{\\object{\\objdata 0102}{\\result{\\pict 00}}}b}", {"ab"}},
    Case{"a field's instruction, not its result",
         "{\\rtf1 Subject: {\\field{\\fldinst HYPERLINK \"Subject:x\"}{\\fldrslt {\\ul Bells}}} now}",
         {"Subject: Bells now"}},
    Case{"list numbers", "{\\rtf1{\\listtext 1.\\tab}Bells\\par{\\pntext \\'b7\\tab}Ropes\\par}", {"Bells", "Ropes"}},
    Case{"hidden text, and its paragraph end", "{\\rtf1 {\\v ..hidden\\par}a{\\v b}\\v c\\v0 d\\v e\\plain f}",
         {"adf"}},
    Case{"a tracked change's deletion", "{\\rtf1 Notes{\\deleted Subject: deleted\\par}{\\revised  kept}\\par}",
         {"Notes kept"}}));

// The reader process keeps its code pages open from one document to the next: a document that
// names a hundred of them takes none from the documents after it.
TEST(RtfDocument, KeepsItsCodePagesWhateverADocumentBeforeNamed) {
  std::string many = "{\\rtf1{\\fonttbl";
  // The fonts name the code pages 7, 14 and so on up to 700, whether or not iconv knows them; the
  // loop below then sets a character in each font, so that each one is put to use.
  for (int font = 1; font <= 100; ++font) many += "{\\f" + std::to_string(font) + "\\cpg" + std::to_string(font * 7) + " x;}";
  many += "}";
  for (int font = 1; font <= 100; ++font) many += "\\f" + std::to_string(font) + " \\'e9";
  many += "}";
  RtfParser reader;
  for (const std::string& rtf : {many, fixture("rtf-documents/testRTFWindowsCodepage1250.rtf")}) {
    MemoryBytes bytes(rtf);
    DocumentText text;
    reader.read(bytes, text);
    // The first document is there only for what it leaves behind in the parser; its own text is
    // not checked.
    if (rtf == many) continue;
    ASSERT_FALSE(text.lines().empty());
    EXPECT_EQ(text.lines()[0], "za\u017c\u00f3\u0142\u0107 g\u0119\u015bl\u0105 ja\u017a\u0144");
  }
}

TEST(RtfDocument, ReadsTheSubjectAndTheTitleInTheDocumentsCodePage) {
  // The two code pages differ, to show which is used where: \'c0 in the body goes by the font's
  // 1250, while \info goes by the document's 1251 although \deff0 names that font. The title keeps
  // the text of its nested \b group but not of the \* one, a tab in the subject becomes a blank,
  // and the second \title does not replace the first.
  const Read read = readRtf(
      "{\\rtf1\\ansi\\ansicpg1251\\deff0{\\fonttbl{\\f0\\fcharset238 CE;}}"
      "{\\info{\\author \\'c0}{\\title \\'c1 {\\b \\u1042?}{\\*\\bkmkstart x}}{\\subject \\'c3\\tab\\'c4}{\\title second}}\\'c0}");
  EXPECT_EQ(read.lines, Lines{"\u0154"});  // in the font's code page, 1250
  EXPECT_EQ(read.properties, (DocumentProperties{"\u0413 \u0414", "\u0411 \u0412"}));
  // Outside \info they are words of no meaning.
  EXPECT_EQ(readRtf("{\\rtf1 {\\title a}b}").properties, DocumentProperties{});
}

TEST(RtfDocument, TakesATitleThatNamesAFileForNoTitle) {
  const Read read = readRtf("{\\rtf1{\\info{\\title C:\\\\DATEN\\\\BRIEFE\\\\MILL.DOC}{\\subject }}Dear members\\par}");
  EXPECT_EQ(read.properties, DocumentProperties{});
  EXPECT_EQ(read.lines, Lines{"Dear members"});
}

TEST(FilePath, IsADriveLetterOrANetworkPath) {
  for (const char* path : {"c:\\daten\\briefe\\x.doc", "C:/letters/x.doc", "  d:\\x", "  A:/LETTER.WP",
                           "\\\\server\\letters\\x.doc"}) {
    EXPECT_TRUE(isFilePath(path)) << path;
  }
  // A drive needs one letter, a colon and a slash, at the start but for blanks: "c:" lacks the
  // slash, "1:" the letter, and "Re:" has two letters.
  for (const char* title : {"", "   ", "Letter to c:\\daten", "c:", "1: the mill", "Re: roof", "\\x"}) {
    EXPECT_FALSE(isFilePath(title)) << title;
  }
}

// A document made to hurt: groups nested far beyond the bound, a huge \bin, a paragraph that
// never ends, endless paragraphs.
TEST(RtfDocument, ReadsWithinItsBounds) {
  // The braces beyond the bound still have to be counted while their text is left out: only then
  // do the closing ones match, and "b" is read as the document's own text again.
  const std::string deep = std::string(100000, '{') + "deep" + std::string(100000, '}');
  EXPECT_EQ(linesOf("{\\rtf1 a\\par " + deep + "b\\par}"), (Lines{"a", "b"}));
  EXPECT_EQ(linesOf("{\\rtf1 a\\par " + std::string(1000000, '{') + "b\\par"), Lines{"a"});
  // The length is more than 32 bits hold and far more than the bytes that follow, so the rest of
  // the document, "c" included, goes as binary data.
  EXPECT_EQ(linesOf("{\\rtf1 a\\par {\\pict\\bin99999999999 b}c}"), Lines{"a"});

  const Lines oneLong = linesOf("{\\rtf1 Subject: " + std::string(1000000, 'x') + "\\par b\\par}");
  // However long, a paragraph is one line of 255 bytes; the next one follows it.
  EXPECT_EQ(oneLong, (Lines{"Subject: " + std::string(246, 'x'), "b"}));

  // Each round adds 19 bytes, so twenty lines stand within the first 400 bytes or so of 8 MiB. The
  // document's group is never closed, so no closing brace can be what ends the read.
  std::string endless = "{\\rtf1 ";
  while (endless.size() < (8u << 20)) endless += "{\\b Paragraph}\\par ";
  CountedBytes bytes(endless);
  DocumentText text;
  RtfParser().read(bytes, text);
  EXPECT_EQ(text.lines().size(), 20u);
  // The read stopped at the piece that held the twentieth line.
  EXPECT_LE(bytes.end, 64u << 10);
}

}  // namespace
}  // namespace kolp
