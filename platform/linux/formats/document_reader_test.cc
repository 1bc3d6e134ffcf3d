// What real documents read as: letters that LibreOffice wrote as OpenDocument texts, Office
// Open XML documents, PDFs, RTF and Word 97-2003 documents, two that pandoc wrote, and broken
// ones made from them (scripts/make-document-fixtures made them all); and Word documents of
// others (testdata/word-documents/).
#include "platform/linux/formats/document_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/document_lines.h"
#include "testing/fixtures.h"
#include "testing/temp_directory.h"

namespace kolp {
namespace {

using Lines = std::vector<std::string>;

std::string fixture(const std::string& name) { return readFile(std::string(KOLP_DOCUMENTS_TESTDATA) + "/" + name); }

std::optional<ConvertedText> textOf(const std::string& bytes) {
  MemoryBytes memory(bytes);
  return convertedText(memory);
}

std::optional<ConvertedText> textOfFixture(const std::string& name) { return textOf(fixture(name)); }

Lines linesOf(const ConvertedText& text) {
  EXPECT_TRUE(text.bytes.starts_with("\xef\xbb\xbf"));
  return documentLines(text.bytes);
}

const Lines letterhead = {"Fenwick Mill Trust", "The Old Granary, Mill Lane", "14 March 2027"};

Lines withLetterhead(const Lines& body) {
  Lines lines = letterhead;
  lines.insert(lines.end(), body.begin(), body.end());
  return lines;
}

struct DocumentCase {
  std::string name;
  Lines lines;
  DocumentProperties properties;
};

void PrintTo(const DocumentCase& c, std::ostream* out) { *out << c.name; }

class RealDocument : public ::testing::TestWithParam<DocumentCase> {};

TEST_P(RealDocument, ReadsAsItsTextAndProperties) {
  const DocumentCase& c = GetParam();
  std::optional<ConvertedText> text = textOfFixture(c.name);
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(linesOf(*text), c.lines);
  EXPECT_EQ(text->properties, c.properties);
}

// The cases of each format, the same text in all three where the formats agree.
std::vector<DocumentCase> casesOf(const std::string& extension) {
  Lines late;
  for (int n = 1; n <= 20; ++n) late.push_back("Paragraph " + std::to_string(n) + " of the report.");
  return {
      {"subject." + extension, withLetterhead({"Subject: Roof repairs for the grist mill", "Dear members,",
                                               "The roof of the wheel house needs new slates before winter."}), {}},
      {"comment." + extension, {"..Minutes of the spring meeting", "Subject: not this one",
                                "Present: the chair, the treasurer and six members."}, {}},
      // Twenty lines are kept, all the search reads.
      {"late." + extension, late, {"Grant for the grist mill roof", "Report to the trustees"}},
      {"title." + extension, withLetterhead({"Dear members,", "Thank you for your letter."}),
       {"", "Letter to the mill trust"}},
      {"neither." + extension, withLetterhead({"Dear members,", "Thank you for your letter."}), {}},
      {"several." + extension, {"Notes", "Subject: Slates for the wheel house", "Three quotes came in.",
                                "SUBJECT: Timber for the sluice gate", "One quote so far.",
                                "Subject: Paint for the railings"}, {}},
      {"accents." + extension, withLetterhead({"Subject: R\u00e9union du comit\u00e9 \u2014 roof repairs",
                                               "\u00c7a co\u00fbte 1 250 \u20ac."}), {}},
  };
}

// 85 times U+6F22, 255 bytes.
std::string longCjk() {
  std::string cjk;
  for (int n = 0; n < 85; ++n) cjk += "\u6f22";
  return cjk;
}

std::vector<DocumentCase> wordProcessorCases() {
  std::vector<DocumentCase> cases;
  for (const char* extension : {"odt", "docx"}) {
    for (DocumentCase& c : casesOf(extension)) cases.push_back(c);
    const std::string e = extension;
    cases.push_back({"breaks." + e, {"Fenwick Mill Trust", "..Comment after a line break", "Subject: Tabbed subject"}, {}});
    cases.push_back({"table." + e, {"Parish council", "From: the clerk\tTo: the bell ringers",
                                    "Subject: Bell tower repairs\tPage 1 of 2", "The tower is closed until May."}, {}});
    cases.push_back({"list." + e, {"For the fete", "Bring the chairs", "Subject: Jobs for the church fete",
                                   "Book the band"}, {}});
    cases.push_back({"tabstop." + e, withLetterhead({"Subject: Tab stop aligned subject", "Dear members,"}), {}});
    cases.push_back({"memo." + e, {"Parish council", "To:\tthe bell ringers", "From:\tthe clerk",
                                   "Subject:\tBell tower repairs", "The tower is closed until May."}, {}});
    cases.push_back({"linebreak." + e, {"Subject:", "Roof repairs after a line break", "Dear members,"},
                     {"Grant for the grist mill roof", ""}});
    // A paragraph is one line, however long: pandoc's 255 letters, or 85 CJK characters of
    // three bytes each, keep the Subject: paragraph the twentieth line.
    for (const std::string& first : {std::string(255, 'a'), longCjk()}) {
      Lines lines{first};
      for (int n = 2; n < 20; ++n) lines.push_back("Paragraph " + std::to_string(n) + ".");
      lines.push_back("Subject: Found at paragraph 20");
      cases.push_back({(first[0] == 'a' ? "long." : "cjk.") + e, lines, {}});
    }
    // The page header and footer, the footnote, the comment and the deleted change are
    // all in the file, and none of them is the text.
    cases.push_back({"excluded." + e, {"Notes", "Subject: in the body"}, {}});
  }
  // What the author hid is left out: by styles, a section and fields in the OpenDocument text;
  // LibreOffice's Office Open XML version hides by w:vanish, and shows the section and the
  // hidden paragraph, which that format has no words for. Ruby readings are left out, and
  // the hyphen that does not break and the optional one stand as the formats write them.
  cases.push_back({"hidden.odt", {"Subject: Visible words", "Also by a text style", "Reference number 7",
                                  "Kanji\u6f22\u5b57 end", "Phone 555\u20110142, Jahres\u00adbericht"}, {}});
  cases.push_back({"hidden.docx", {"Subject: Visible words", "Also by a text style", "", "In a hidden section", "",
                                   "Subject: hidden by a field", "Reference number 7", "Kanji\u6f22\u5b57 end",
                                   "Phone 555-0142, Jahresbericht"}, {}});
  // python-docx's hidden runs, and the marks put in through its XML.
  cases.push_back({"hiddenruns.docx", {"Subject: Visible words", "Also by a character style",
                                       "Phone 555-0142 Jahresbericht ?"}, {}});
  // Packages as other producers write them: in Strict Office Open XML's namespaces, the main
  // part typed only by the .xml extension's default type, a macro-enabled template.
  for (const char* name : {"strict.docx", "deftype.docx", "template.dotm"}) {
    cases.push_back({name, casesOf("docx")[0].lines, {}});
  }
  cases.push_back({"emptyfirst.odt", {"Subject:", "Dear members,", "Subject: Slates for the wheel house"},
                   {"", "Letter to the mill trust"}});
  cases.push_back({"pandoc.docx", {"Minutes of the parish meeting", "Subject: Church roof appeal",
                                   "The appeal has raised half of what is needed."},
                   {"Parish meeting", "Minutes of the parish meeting"}});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(WordProcessors, RealDocument, ::testing::ValuesIn(wordProcessorCases()));

// LibreOffice's RTF of the same letters, where a table row is one line, its cells joined by a
// tab; and pandoc's, whose runs of italic and bold are groups of their own.
std::vector<DocumentCase> rtfCases() {
  std::vector<DocumentCase> cases = casesOf("rtf");
  cases.push_back({"breaks.rtf", {"Fenwick Mill Trust", "..Comment after a line break", "Subject:\tTabbed subject"}, {}});
  cases.push_back({"table.rtf", {"Parish council", "From: the clerk\tTo: the bell ringers",
                                 "Subject: Bell tower repairs\tPage 1 of 2", "The tower is closed until May."}, {}});
  cases.push_back({"memo.rtf", {"Parish council", "To:\tthe bell ringers", "From:\tthe clerk",
                                "Subject:\tBell tower repairs", "The tower is closed until May."}, {}});
  cases.push_back({"list.rtf", {"For the fete", "Bring the chairs", "Subject: Jobs for the church fete",
                                "Book the band"}, {}});
  // The header, the footer, the footnote, the comment and the deleted change are left out.
  cases.push_back({"excluded.rtf", {"Notes", "Subject: in the body"}, {}});
  cases.push_back({"properties.rtf", withLetterhead({"Dear members,"}),
                   {"   ", "Visite du comit\u00e9 \u2014 \u00e9tat des lieux, toiture et charpente du moulin de Fenwick"}});
  // What LibreOffice writes hidden is left out: a run, a character style's text; of a paragraph
  // hidden by its style, its text and not its end. It writes the hidden section, the hidden
  // paragraph field as shown text, and a ruby as a field (EQ) whose instruction alone holds its
  // base and its reading, so that neither is read.
  cases.push_back({"hidden.rtf", {"Subject: Visible words", "Also by a text style", "", "In a hidden section", "",
                                  "Subject: hidden by a field", "Reference number 7", "Kanji end",
                                  "Phone 555-0142, Jahresbericht"}, {}});
  // A link: its field's result, not its instruction (which holds a Subject: of its own).
  cases.push_back({"field.rtf", {"Fenwick Mill Trust", "Subject: Roof repairs for the mill"}, {}});
  cases.push_back({"pandoc.rtf", {"Parish of St Mary", "Subject: Repairs to the bell tower roof, urgent",
                                  "The scaffold goes up in May."}, {}});
  // Cut short in its fifth paragraph: what stands before the cut.
  cases.push_back({"truncated.rtf", withLetterhead({"Subject: Roof repairs for the grist mill", "Dear mem"}), {}});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Rtf, RealDocument, ::testing::ValuesIn(rtfCases()));

// Word 97-2003 documents that LibreOffice wrote: a table's row is one line, its cells joined by
// a tab; what does not show in Word (hidden text, directly or by a style, a deleted change, a
// field's code, a note, a comment, a page header or footer) is not the text.
std::vector<DocumentCase> wordCases() {
  std::vector<DocumentCase> cases = casesOf("doc");
  cases.push_back({"breaks.doc", {"Fenwick Mill Trust", "..Comment after a line break", "Subject: Tabbed subject"}, {}});
  cases.push_back({"table.doc", {"Parish council", "From: the clerk\tTo: the bell ringers",
                                 "Subject: Bell tower repairs\tPage 1 of 2", "The tower is closed until May."}, {}});
  cases.push_back({"list.doc", {"For the fete", "Bring the chairs", "Subject: Jobs for the church fete",
                                "Book the band"}, {}});
  cases.push_back({"excluded.doc", {"Notes", "Subject: in the body"}, {}});
  // A blank subject stays what it is; the title is kept whole.
  cases.push_back({"properties.doc", withLetterhead({"Dear members,"}),
                   {"   ", "Visite du comit\u00e9 \u2014 \u00e9tat des lieux, toiture et charpente du moulin de Fenwick"}});
  cases.push_back({"memo.doc", {"Parish council", "To:\tthe bell ringers", "From:\tthe clerk",
                                "Subject:\tBell tower repairs", "The tower is closed until May."}, {}});
  cases.push_back({"tabstop.doc", withLetterhead({"Subject: Tab stop aligned subject", "Dear members,"}), {}});
  cases.push_back({"linebreak.doc", {"Subject:", "Roof repairs after a line break", "Dear members,"},
                   {"Grant for the grist mill roof", ""}});
  // Hidden directly, by a character style and by a paragraph style, whose paragraph's end is
  // hidden too: it is gone whole. LibreOffice writes the hidden section and the hidden
  // paragraph's field as text that shows, and a ruby as a field whose code holds its base.
  cases.push_back({"hidden.doc", {"Subject: Visible words", "Also by a text style", "In a hidden section",
                                  "Subject: hidden by a field", "Reference number 7", "Kanji end",
                                  "Phone 555-0142, Jahresbericht"}, {}});
  // A link: its field's result, not its code (which holds a Subject: of its own).
  cases.push_back({"field.doc", {"Fenwick Mill Trust", "Subject: Roof repairs for the mill"}, {}});
  // Its title is the path of the file it once was: no title.
  cases.push_back({"pathtitle.doc", withLetterhead({"Dear members,"}), {}});
  // Written with a password to open it: its properties only.
  cases.push_back({"encrypted.doc", {}, {"Letter locked with a password", "Locked letter"}});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(WordDocuments, RealDocument, ::testing::ValuesIn(wordCases()));

// Word documents that others wrote, kept in testdata/word-documents/.
TEST(OthersWordDocument, ReadsAsItsTextAndProperties) {
  const struct {
    const char* name;
    Lines lines;
    DocumentProperties properties;
  } cases[] = {
      {"test.doc", {"test"}, {}},
      // Word 6: 8-bit text in the code page of its language.
      {"testWORD6.doc", {"The quick brown fox jumps over the lazy dog"},
       {"Gym class featuring a brown fox and lazy dog", "The quick brown fox jumps over the lazy dog"}},
      // Word 6 of the Far East: two bytes a character, Big5 as its text's language (Chinese,
      // Taiwan) says.
      {"ooo8726-1.doc", {"\u4e4e\u5c11\u6a01\u7a7f\u5c2c\u6a01\u7a7f\u5c2c\u2552\u7a7f\u5c2c\u7a7f"}, {}},
      // A tracked change in a footnote: the footnote is not the text, its reference mark gives
      // nothing.
      {"changes-in-footnote.doc",
       {"Lorem ipsum dolor sit amet, consectetur adipiscing elit. Etiam consectetur ut dolor ut accumsan. "
        "Nullam rutrum lectus eget est maximus."},
       {"", "slezkinepusty"}},
      {"commented-table.doc", {"Before.", "A1\tB1", "After."}, {}},
      // Fields (a list of keywords, a link, the subject) give their results; the note's
      // reference gives nothing.
      {"testWORD_various.doc",
       {"Footnote appears here", "", "Bold italic underline superscript subscript", "italic", "italic",
        "underline", "Here is a list:", "Bullet 1", "Bullet 2", "Bullet 3", "Here is a numbered list:",
        "Number bullet 1", "Number bullet 2", "Number bullet 3", "", " Keyword1 Keyword2", "",
        "This is a hyperlink", "", " Subject is here"},
       {"Subject is here", ""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<ConvertedText> text = textOf(readFile(fixturePath(std::string("word-documents/") + c.name)));
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(linesOf(*text), c.lines);
    EXPECT_EQ(text->properties, c.properties);
  }
  // Word for Windows 2 wrote no compound file: it reads as its bytes.
  EXPECT_FALSE(textOf(readFile(fixturePath("word-documents/ooo2535-1-WW2.doc"))).has_value());
}


#ifdef KOLP_PDF
// A PDF's lines are the words poppler finds on one baseline, left to right: a table's row is
// one line, and so is a subject set off by a tab stop far to the right; a list item comes
// after its bullet (which LibreOffice's symbol font puts in the private use area).
std::vector<DocumentCase> pdfCases() {
  std::vector<DocumentCase> cases = casesOf("pdf");
  cases.push_back({"table.pdf", {"Parish council", "From: the clerk To: the bell ringers",
                                 "Subject: Bell tower repairs Page 1 of 2", "The tower is closed until May."}, {}});
  cases.push_back({"memo.pdf", {"Parish council", "To: the bell ringers", "From: the clerk",
                                "Subject: Bell tower repairs", "The tower is closed until May."}, {}});
  cases.push_back({"tabstop.pdf", withLetterhead({"Subject: Tab stop aligned subject", "Dear members,"}), {}});
  cases.push_back({"list.pdf", {"For the fete", "\uf095 Bring the chairs", "\uf095 Subject: Jobs for the church fete",
                                "\uf095 Book the band"}, {}});
  // pdflatex's bitmap fonts set the bold "Sub" and "ject:" a kerning apart: one word.
  cases.push_back({"kerning.pdf", {"Fenwick Mill Trust", "Subject: Kerning in a bold keyword",
                                   "Dear members, the AVA and WAVE quotes came in."}, {}});
  // What the author hid is not in the PDF; the ruby reading stands above its base, a line of
  // its own.
  cases.push_back({"hidden.pdf", {"Subject: Visible words", "Also by a text style", "Reference number 7",
                                  "\u304b\u3093\u3058", "Kanji \u6f22\u5b57 end", "Phone 555-0142, Jahresbericht"}, {}});
  // Ghostscript's document information in PDFDocEncoding, its quotes, dash and euro sign bytes
  // of their own; LibreOffice's in UTF-16, a no-break space among its characters.
  const std::string pdfDocText = "Caf\u00e9 \u201cquoted\u201d \u2014 dash \u20ac 5";
  cases.push_back({"docinfo.pdf", {"Dear members,"}, {pdfDocText, pdfDocText}});
  cases.push_back({"nbsptitle.pdf", {"Dear members,"}, {"", "Objet\u00a0: r\u00e9union du comit\u00e9"}});
  // Encrypted so that only changes are restricted: it opens without a password.
  cases.push_back({"restricted.pdf", casesOf("pdf")[0].lines, {}});
  // Its subject and title only in the XMP metadata.
  cases.push_back({"xmp.pdf", casesOf("pdf")[2].lines, {"Grant for the grist mill roof", "Report to the trustees"}});
  // A drawing and a title, no text.
  cases.push_back({"notext.pdf", {}, {"", "Site plan of the mill"}});
  // Encrypted with a password to open it: nothing can be read.
  cases.push_back({"encrypted.pdf", {}, {}});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Pdfs, RealDocument, ::testing::ValuesIn(pdfCases()));
#endif

// Web pages as a browser shows them: pandoc's pages, LibreOffice's export of the letters
// (which writes what it hid as display: none, and shows its hidden section and fields).
std::vector<DocumentCase> webPageCases() {
  return {
      {"page.html", {"Minutes of the parish meeting", "Subject: Church roof appeal",
                     "The appeal has raised half of what is needed."}, {"", "Minutes of the parish meeting"}},
      {"scripts.html", {"Notice board", "Fenwick Mill Trust", "The Old Granary", "Subject:   Set   as   typed",
                        "second line", "To:\tthe bell ringers", "Subject:\tBell tower repairs"}, {"", "Notice board"}},
      {"title.html", withLetterhead({"Dear members,", "Thank you for your letter."}), {"", "Letter to the mill trust"}},
      {"memo.html", {"Parish council", "To:\tthe bell ringers", "From:\tthe clerk", "Subject:\tBell tower repairs",
                     "The tower is closed until May."}, {}},
      {"hidden.html", {"Subject: Visible words", "Also by a text style", "In a hidden section",
                       "Subject: hidden by a field", "Reference secret number 7", "Kanji\u6f22\u5b57 end",
                       "Phone 555\u20110142, Jahres\u00adbericht"}, {}},
  };
}

INSTANTIATE_TEST_SUITE_P(WebPages, RealDocument, ::testing::ValuesIn(webPageCases()));

// Broken archives: what could be read, or the file's own bytes when its library cannot read it.
TEST(BrokenDocument, GivesWhatCouldBeRead) {
  // 100 MB of blanks in a paragraph that never ends: the member is read no further than its
  // limit, and the paragraph before gives its line.
  std::optional<ConvertedText> bomb = textOfFixture("bomb.odt");
  ASSERT_TRUE(bomb.has_value());
  EXPECT_EQ(linesOf(*bomb), Lines{"Subject: before the bomb"});
  // The entity its own DTD declares is never expanded: the DTD ends the read of the body.
  std::optional<ConvertedText> entity = textOfFixture("entity.docx");
  ASSERT_TRUE(entity.has_value());
  EXPECT_EQ(linesOf(*entity), Lines{});
}

// Cut short, an archive has lost its directory: its members are read from their own headers,
// as far as the file goes. What says it is a document gives what could be read of it, never
// its bytes: the half of a letter whose members are stored would read as its raw XML.
TEST(BrokenDocument, GivesWhatCouldBeReadOfAnArchiveCutShort) {
  const Lines subjectLetter = casesOf("docx")[0].lines;
  for (const char* name : {"truncstored.docx", "truncated.docx"}) {
    std::optional<ConvertedText> text = textOfFixture(name);
    ASSERT_TRUE(text.has_value()) << name;
    EXPECT_EQ(linesOf(*text), subjectLetter) << name;
  }
  // Only its mimetype, meta.xml and settings.xml are left: no text, no properties.
  std::optional<ConvertedText> odt = textOfFixture("truncated.odt");
  ASSERT_TRUE(odt.has_value());
  EXPECT_EQ(*odt, (ConvertedText{"\xef\xbb\xbf", {}}));
  // Without its directory, the ZIP bomb's member still gives no more than its limit.
  const std::string bomb = fixture("bomb.odt");
  const std::string bombCut = bomb.substr(0, bomb.rfind("PK\x01\x02"));
  MemoryBytes bombBytes(bombCut);
  std::optional<ConvertedText> bombText = convertedText(bombBytes);
  ASSERT_TRUE(bombText.has_value());
  EXPECT_EQ(linesOf(*bombText), Lines{"Subject: before the bomb"});
}

TEST(BrokenDocument, ReadsAsItsBytesWhenItSaysNoDocument) {
  EXPECT_FALSE(textOfFixture("wrongtype.odt").has_value());
  // Cut in half, a Word document's compound file has lost its tables of sectors: libgsf cannot
  // open it, and it reads as its bytes.
  EXPECT_FALSE(textOfFixture("truncated.doc").has_value());
  // A plain archive cut short, its memo's member found by its header, is still no document.
  const std::string plain = fixture("plain.zip");
  const std::string cut = plain.substr(0, plain.find("PK\x01\x02"));
  MemoryBytes bytes(cut);
  EXPECT_FALSE(convertedText(bytes).has_value());
#ifdef KOLP_PDF
  EXPECT_FALSE(textOfFixture("truncated.pdf").has_value());
#endif
}

// Without PDF reading, every PDF reads as its own bytes.
#ifndef KOLP_PDF
TEST(BrokenDocument, APdfReadsAsItsBytesInABuildWithoutPdfReading) {
  for (const char* name : {"subject.pdf", "late.pdf", "encrypted.pdf", "notext.pdf"}) {
    EXPECT_FALSE(textOfFixture(name).has_value()) << name;
  }
}
#endif

// Told by content, never by name: other archives and other files read as their bytes.
TEST(DocumentKind, IsToldByTheFirstBytes) {
  auto kindOf = [](std::string_view start) {
    return documentKind(std::span(reinterpret_cast<const std::uint8_t*>(start.data()), start.size()));
  };
  EXPECT_EQ(kindOf("%PDF-1.6\n"), DocumentKind::pdf);
  EXPECT_EQ(kindOf("PK\x03\x04\x14\x00"), DocumentKind::zipArchive);
  EXPECT_EQ(kindOf("\xff\xfe.\x00"), DocumentKind::utf16Text);
  EXPECT_EQ(kindOf("\xfe\xff\x00."), DocumentKind::utf16Text);
  EXPECT_EQ(kindOf("From: a@b\nDate: today\nSubject: =?UTF-8?Q?x?=\n\n"), DocumentKind::mail);
  EXPECT_EQ(kindOf("{\\rtf1\\ansi"), DocumentKind::rtf);
  EXPECT_EQ(kindOf("\xef\xbb\xbf\n<!DOCTYPE html>"), DocumentKind::webPage);
  for (std::string_view other : {"", "%PDF", " %PDF-1.6", "PK\x05\x06", "\xef\xbb\xbf..memo", "\xff", "Subject: x",
                                 "From: a@b\nDate: today\nSubject: plain\n\n", "{\\rt", " {\\rtf1", "{\\RTF1",
                                 "\xef\xbb\xbf{\\rtf1"}) {
    EXPECT_EQ(kindOf(other), DocumentKind::none) << other;
  }
  // A ZIP archive of a plain memo, stored, reads as its bytes, in which the memo's lines stand.
  EXPECT_FALSE(textOfFixture("plain.zip").has_value());
}

// The name of a stream of a compound file's directory changed, in place: each entry is 128
// bytes, its name UTF-16 in the first 64, the name's length in bytes (with its end) after.
std::string withStreamRenamed(std::string file, std::u16string_view from, std::u16string_view to) {
  const std::string old(reinterpret_cast<const char*>(from.data()), from.size() * 2);
  const std::size_t at = file.find(old);
  EXPECT_NE(at, std::string::npos);
  EXPECT_EQ(at % 128, 0u);
  std::string name(64, '\0');
  name.replace(0, to.size() * 2, reinterpret_cast<const char*>(to.data()), to.size() * 2);
  file.replace(at, 64, name);
  file[at + 64] = static_cast<char>(2 * (to.size() + 1));
  return file;
}

// A compound file that holds no Word document (a spreadsheet, say) reads as its bytes, as
// every file did before; the same file with its WordDocument stream is read.
TEST(DocumentKind, ACompoundFileWithoutAWordDocumentReadsAsItsBytes) {
  const std::string word = fixture("subject.doc");
  ASSERT_TRUE(textOf(word).has_value());
  EXPECT_FALSE(textOf(withStreamRenamed(word, u"WordDocument", u"Workbook")).has_value());
  // Renamed to itself, it is still read: the renaming is no fault of its own.
  EXPECT_EQ(textOf(withStreamRenamed(word, u"WordDocument", u"WordDocument")), textOf(word));
}

// Only the start of a long UTF-16 text is converted; a character its end cuts is left out.
TEST(Utf16Text, ConvertsTheStartOfALongText) {
  std::string text = "\xff\xfe";
  while (text.size() < (64u << 10) - 2) text += std::string("a\0", 2);
  text += "\x3d\xd8\x00\xde";  // a character of two units across the end of the start
  text += std::string("b\0", 2);
  MemoryBytes bytes(text);
  std::optional<ConvertedText> converted = convertedText(bytes);
  ASSERT_TRUE(converted.has_value());
  EXPECT_EQ(converted->bytes, "\xef\xbb\xbf" + std::string((64u << 10) / 2 - 2, 'a'));
}

}  // namespace
}  // namespace kolp
