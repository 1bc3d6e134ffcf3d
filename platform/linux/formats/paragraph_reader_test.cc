// The lines the bodies of OpenDocument texts and Office Open XML documents make, from small
// members written as the word processors write them.
#include "platform/linux/formats/paragraph_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/linux/formats/office_document.h"
#include "platform/linux/formats/xml_stream.h"

namespace kolp {
namespace {

// Checks which lines of text a ParagraphReader draws from OpenDocument and Office Open XML bodies.
// Each table case gives a body fragment that openDocument or officeOpenXml wraps into a whole XML
// member. parseXml drives the reader over that member, the reader fills a DocumentText, and its
// lines are compared with the expected ones. The cases about hidden text first parse a styles
// member into a HiddenText object, which the reader then consults while it reads the body. The
// tests after the tables build their members by hand to try line limits, faults in the XML and
// document type declarations.
struct BodyCase {
  // Says what the case shows, for whoever reads the table; the comparisons make no use of it.
  const char* what;
  // Goes unescaped into the wrapper's text, so it has to be written as XML already (an ampersand
  // as &amp;) and can use the namespace prefixes the wrapper's root element declares.
  std::string body;
  // Compared whole and in order, so one line too many fails as surely as a missing one. An empty
  // string stands for an empty line, which is not the same as no line: an empty paragraph gives
  // "", a hidden one gives nothing.
  std::vector<std::string> lines;
};

// The reader writes into the local DocumentText, and the lines are taken from there after the
// parse. Nothing is asked of parseXml about how the parse ended, so a member that breaks off
// halfway still gives the lines gathered up to there; the tests of faults and of document type
// declarations build on this.
std::vector<std::string> linesOf(const TextDialect& dialect, const std::string& member) {
  DocumentText text;
  ParagraphReader reader(dialect, text);
  parseXml(member, reader);
  return text.lines();
}

// content.xml with the body given.
std::string openDocument(const std::string& body) {
  // Other helpers depend on two spellings here. openDocumentWithStyles searches for the empty
  // office:automatic-styles element and replaces it, and the tests of document type declarations
  // cut the member after the first "?>" to put a prolog of their own in front. The style prefix is
  // not declared on this root, so whatever uses it must declare it.
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
         "<office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
         "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
         "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
         "xmlns:draw=\"urn:oasis:names:tc:opendocument:xmlns:drawing:1.0\" "
         "xmlns:svg=\"urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0\" "
         "xmlns:dc=\"http://purl.org/dc/elements/1.1/\">"
         "<office:automatic-styles/><office:body><office:text>" + body +
         "</office:text></office:body></office:document-content>";
}

// word/document.xml with the body given.
std::string officeOpenXml(const std::string& body) {
  // The body is followed by an empty w:sectPr, as section properties close the body of a real
  // document. It must add no line: a case of one paragraph expects exactly one.
  return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
         "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
         "xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\">"
         "<w:body>" + body + "<w:sectPr/></w:body></w:document>";
}

// The lines of a body whose hidden text the dialect's marks tell, with these styles.
std::vector<std::string> shownLinesOf(const TextDialect& dialect, HiddenText& hidden, const std::string& styles,
                                      const std::string& member) {
  // The styles have to be parsed before the member, into the same object the reader is given,
  // because the body names styles that are defined there alone. With the two parses swapped, a run
  // of style "Secret" would be met before anything had said that the style hides its text.
  parseXml(styles, hidden);
  DocumentText text;
  ParagraphReader reader(dialect, text, &hidden);
  parseXml(member, reader);
  return text.lines();
}

// Holds no state; it exists so that these cases have a suite name of their own, which lets the
// other tables use the instantiation name "Bodies" too.
class OpenDocumentBody : public ::testing::TestWithParam<BodyCase> {};

TEST_P(OpenDocumentBody, GivesALineForEachParagraph) {
  // linesOf gives the reader no HiddenText, so this table tests the structure of the body alone.
  EXPECT_EQ(linesOf(openDocumentText, openDocument(GetParam().body)), GetParam().lines);
}

// Some results worth tracing. In "  Subject:\n   roof \t repairs " the blanks at the start go and
// every later run becomes one blank, the one at the end included. In the row that gives "a b\t\tc
// d", the first cell's two paragraphs are joined by one blank although the second begins with a
// space of its own, and the covered cell is empty but still counts as a cell, hence two tabs. A
// paragraph that holds only a text box gives the box's line and no empty line of its own.
INSTANTIATE_TEST_SUITE_P(
    Bodies, OpenDocumentBody,
    ::testing::Values(
        BodyCase{"paragraphs and headings", "<text:h>Minutes</text:h><text:p>Subject: roof</text:p>",
                 {"Minutes", "Subject: roof"}},
        BodyCase{"an empty paragraph is a line", "<text:p/><text:p>..comment</text:p>", {"", "..comment"}},
        BodyCase{"spans and links", "<text:p>Sub<text:span>ject:</text:span> <text:a>roof</text:a></text:p>",
                 {"Subject: roof"}},
        BodyCase{"white space collapses, none at the start", "<text:p>  Subject:\n   roof \t repairs </text:p>",
                 {"Subject: roof repairs "}},
        BodyCase{"spaces elements count", "<text:p>a<text:s text:c=\"3\"/>b<text:s/>c</text:p>", {"a   b c"}},
        BodyCase{"a tab is a blank", "<text:p>Subject:<text:tab/>roof</text:p>", {"Subject: roof"}},
        BodyCase{"a line break ends a line", "<text:p>Mill Trust<text:line-break/>..comment</text:p>",
                 {"Mill Trust", "..comment"}},
        BodyCase{"list items", "<text:list><text:list-item><text:p>one</text:p></text:list-item>"
                               "<text:list-item><text:list><text:list-item><text:p>two</text:p>"
                               "</text:list-item></text:list></text:list-item></text:list>",
                 {"one", "two"}},
        BodyCase{"a table row is a line, its cells joined by a tab",
                 "<table:table><table:table-row><table:table-cell><text:p>To:</text:p></table:table-cell>"
                 "<table:table-cell><text:p>the clerk</text:p></table:table-cell></table:table-row>"
                 "<table:table-row><table:table-cell><text:p>Subject:</text:p></table:table-cell>"
                 "<table:table-cell><text:p>Bell tower</text:p></table:table-cell></table:table-row>"
                 "</table:table><text:p>after</text:p>",
                 {"To:\tthe clerk", "Subject:\tBell tower", "after"}},
        BodyCase{"a cell's paragraphs and line breaks are blanks in the row's line",
                 "<table:table><table:table-row><table:table-cell><text:p>a</text:p><text:p> b</text:p>"
                 "</table:table-cell><table:covered-table-cell/><table:table-cell><text:p>c<text:line-break/>d"
                 "</text:p></table:table-cell></table:table-row></table:table>",
                 {"a b\t\tc d"}},
        BodyCase{"a table inside a cell goes on with the row",
                 "<table:table><table:table-row><table:table-cell><table:table><table:table-row><table:table-cell>"
                 "<text:p>a</text:p></table:table-cell><table:table-cell><text:p>b</text:p></table:table-cell>"
                 "</table:table-row></table:table></table:table-cell><table:table-cell><text:p>c</text:p>"
                 "</table:table-cell></table:table-row></table:table>",
                 {"a\tb\tc"}},
        BodyCase{"a row in a text box ends the paragraph's line so far",
                 "<text:p>before<draw:frame><draw:text-box><table:table><table:table-row><table:table-cell>"
                 "<text:p>a</text:p></table:table-cell><table:table-cell><text:p>b</text:p></table:table-cell>"
                 "</table:table-row></table:table></draw:text-box></draw:frame>after</text:p>",
                 {"before", "a\tb", "after"}},
        BodyCase{"a footnote is left out",
                 "<text:p>a<text:note><text:note-citation>1</text:note-citation><text:note-body>"
                 "<text:p>Subject: note</text:p></text:note-body></text:note>b</text:p>",
                 {"ab"}},
        BodyCase{"a comment is left out",
                 "<text:p>a<office:annotation><dc:creator>Clerk</dc:creator><text:p>Subject: comment</text:p>"
                 "</office:annotation>b</text:p>",
                 {"ab"}},
        BodyCase{"deleted changes are left out",
                 "<text:tracked-changes><text:changed-region><text:deletion><text:p>Subject: deleted</text:p>"
                 "</text:deletion></text:changed-region></text:tracked-changes><text:p>kept</text:p>",
                 {"kept"}},
        BodyCase{"a text box inside a paragraph",
                 "<text:p>before<draw:frame><draw:text-box><text:p>inside</text:p></draw:text-box>"
                 "</draw:frame>after</text:p>",
                 {"before", "inside", "after"}},
        BodyCase{"a paragraph holding only a text box",
                 "<text:p><draw:frame><draw:text-box><text:p>caption</text:p></draw:text-box></draw:frame></text:p>",
                 {"caption"}},
        BodyCase{"a picture's name and description are left out",
                 "<text:p>a<draw:frame><svg:title>Photo</svg:title><svg:desc>The mill</svg:desc></draw:frame></text:p>",
                 {"a"}},
        BodyCase{"character references", "<text:p>caf&#233; &amp; more</text:p>", {"caf\xc3\xa9 & more"}}));

// styles.xml of an OpenDocument text: a hidden text style, a hidden paragraph style and one
// based on it.
const std::string openDocumentStyles =
    "<office:document-styles xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
    "xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\" "
    "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\"><office:styles>"
    "<style:style style:name=\"Secret\" style:family=\"text\"><style:text-properties text:display=\"none\"/>"
    "</style:style><style:style style:name=\"Secret\" style:family=\"paragraph\"><style:text-properties "
    "text:display=\"none\"/></style:style><style:style style:name=\"Shown\" style:family=\"text\">"
    "<style:text-properties text:display=\"true\"/></style:style></office:styles></office:document-styles>";

// content.xml, its automatic styles first: T1 hides text, P1 is based on the hidden paragraph
// style.
std::string openDocumentWithStyles(const std::string& body) {
  // Automatic styles belong to the same member as the body and stand before it, so they are
  // learned in the very parse that reads the paragraphs, while the named styles come from the
  // styles member parsed earlier.
  std::string member = openDocument(body);
  // The replacement declares the style prefix itself, since the root element from openDocument
  // does not. P1 has no display property of its own: it hides text only through its parent
  // "Secret", which is defined in the other member, so the lookup has to follow a parent across
  // the two.
  const std::string styles =
      "<office:automatic-styles xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\">"
      "<style:style style:name=\"T1\" style:family=\"text\"><style:text-properties text:display=\"none\"/>"
      "</style:style><style:style style:name=\"P1\" style:family=\"paragraph\" "
      "style:parent-style-name=\"Secret\"/></office:automatic-styles>";
  // 26 is the length of the placeholder <office:automatic-styles/>. If openDocument spelled it
  // otherwise, find would return npos and replace would throw std::out_of_range; if only the
  // length were wrong, the member would be left with broken XML.
  return member.replace(member.find("<office:automatic-styles/>"), 26, styles);
}

// A suite apart from OpenDocumentBody because its test needs the styles member and a HiddenText
// object as well.
class OpenDocumentHiddenBody : public ::testing::TestWithParam<BodyCase> {};

TEST_P(OpenDocumentHiddenBody, LeavesOutWhatIsHidden) {
  // Made anew for each case, so styles learned from one member cannot bear on the next.
  OpenDocumentHiddenText hidden;
  EXPECT_EQ(shownLinesOf(openDocumentText, hidden, openDocumentStyles, openDocumentWithStyles(GetParam().body)),
            GetParam().lines);
}

// Hiding nests and can be undone further in. With "Secret" around b, the tab and d, and "Shown"
// around c inside it, the text becomes "ace": c is shown again, and once its span ends the outer
// style holds again for the tab and d. The hidden-paragraph field comes after its paragraph's
// text, so "Subject: hidden" has already been read when the field is met and must still give no
// line.
INSTANTIATE_TEST_SUITE_P(
    Bodies, OpenDocumentHiddenBody,
    ::testing::Values(
        BodyCase{"a span of a hidden automatic style",
                 "<text:p>Visible <text:span text:style-name=\"T1\">secret </text:span>words</text:p>",
                 {"Visible words"}},
        BodyCase{"a span of a hidden style, and one inside it shown again",
                 "<text:p>a<text:span text:style-name=\"Secret\">b<text:span text:style-name=\"Shown\">c"
                 "</text:span><text:tab/>d</text:span>e</text:p>",
                 {"ace"}},
        BodyCase{"a paragraph whose style, or the one it is based on, hides it gives no line",
                 "<text:p text:style-name=\"Secret\">Subject: one</text:p><text:p text:style-name=\"P1\">two</text:p>"
                 "<text:p>three</text:p>",
                 {"three"}},
        BodyCase{"a hidden section, and a shown one",
                 "<text:section text:display=\"none\"><text:p>Subject: hidden</text:p><table:table><table:table-row>"
                 "<table:table-cell><text:p>cell</text:p></table:table-cell></table:table-row></table:table>"
                 "</text:section><text:section text:display=\"true\"><text:p>shown</text:p></text:section>",
                 {"shown"}},
        BodyCase{"a hidden-paragraph field hides its paragraph whole, unless it is not hidden",
                 "<text:p>Subject: hidden<text:hidden-paragraph text:condition=\"ooow:1\" text:is-hidden=\"true\"/>"
                 "</text:p><text:p>shown<text:hidden-paragraph text:condition=\"ooow:0\" text:is-hidden=\"false\"/>"
                 "</text:p>",
                 {"shown"}},
        BodyCase{"a hidden-text field is left out when it is hidden",
                 "<text:p>a<text:hidden-text text:is-hidden=\"true\">b</text:hidden-text>"
                 "<text:hidden-text text:is-hidden=\"false\">c</text:hidden-text></text:p>",
                 {"ac"}},
        BodyCase{"ruby text is left out, its base kept",
                 "<text:p>Kanji<text:ruby><text:ruby-base>\u6f22\u5b57</text:ruby-base>"
                 "<text:ruby-text>\u304b\u3093\u3058</text:ruby-text></text:ruby> end</text:p>",
                 {"Kanji\u6f22\u5b57 end"}}));

// word/styles.xml: a hidden character style and one based on it, a hidden paragraph style.
const std::string officeOpenXmlStyles =
    "<w:styles xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
    "<w:docDefaults><w:rPrDefault><w:rPr><w:sz w:val=\"24\"/></w:rPr></w:rPrDefault></w:docDefaults>"
    "<w:style w:type=\"character\" w:styleId=\"Secret\"><w:rPr><w:vanish/></w:rPr></w:style>"
    "<w:style w:type=\"character\" w:styleId=\"MoreSecret\"><w:basedOn w:val=\"Secret\"/><w:rPr><w:b/></w:rPr>"
    "</w:style><w:style w:type=\"paragraph\" w:styleId=\"Secret\"><w:pPr/><w:rPr><w:vanish/></w:rPr></w:style>"
    "<w:style w:type=\"character\" w:styleId=\"Looped\"><w:basedOn w:val=\"Looped\"/></w:style></w:styles>";

// The counterpart of OpenDocumentHiddenBody, with cases in the markup of the other dialect.
class OfficeOpenXmlHiddenBody : public ::testing::TestWithParam<BodyCase> {};

TEST_P(OfficeOpenXmlHiddenBody, LeavesOutWhatIsHidden) {
  // As above, one object for one case; shownLinesOf fills it from the styles member before the
  // body is read.
  OfficeOpenXmlHiddenText hidden;
  EXPECT_EQ(shownLinesOf(officeOpenXmlText, hidden, officeOpenXmlStyles, officeOpenXml(GetParam().body)),
            GetParam().lines);
}

// "MoreSecret" sets only bold and hides c through the style it is based on, while "Looped" is
// based on itself, so following the chain has to come to an end, and d is shown. A mark on the run
// wins over its style, and both "false" and "0" turn a mark off. In a hidden run the tab and the
// break vanish with the text, or "Visible words" would be split. The last case traces as "555",
// "-", "0142 Jahres", nothing for the optional hyphen, "bericht " and "?" for the symbol.
INSTANTIATE_TEST_SUITE_P(
    Bodies, OfficeOpenXmlHiddenBody,
    ::testing::Values(
        BodyCase{"a run hidden directly",
                 "<w:p><w:r><w:t xml:space=\"preserve\">Visible </w:t></w:r><w:r><w:rPr><w:vanish/></w:rPr>"
                 "<w:t xml:space=\"preserve\">secret </w:t><w:tab/><w:br/></w:r><w:r><w:t>words</w:t></w:r></w:p>",
                 {"Visible words"}},
        BodyCase{"a run hidden for the web, and one whose mark is off",
                 "<w:p><w:r><w:rPr><w:webHidden/></w:rPr><w:t>a</w:t></w:r><w:r><w:rPr><w:vanish w:val=\"false\"/>"
                 "</w:rPr><w:t>b</w:t></w:r><w:r><w:rPr><w:vanish w:val=\"0\"/></w:rPr><w:t>c</w:t></w:r></w:p>",
                 {"bc"}},
        BodyCase{"a run hidden by its character style, or the one that is based on",
                 "<w:p><w:r><w:t>a</w:t></w:r><w:r><w:rPr><w:rStyle w:val=\"Secret\"/></w:rPr><w:t>b</w:t></w:r>"
                 "<w:r><w:rPr><w:rStyle w:val=\"MoreSecret\"/></w:rPr><w:t>c</w:t></w:r><w:r><w:rPr>"
                 "<w:rStyle w:val=\"Looped\"/></w:rPr><w:t>d</w:t></w:r></w:p>",
                 {"ad"}},
        BodyCase{"a run of a hidden style shown by its own mark",
                 "<w:p><w:r><w:rPr><w:rStyle w:val=\"Secret\"/><w:vanish w:val=\"false\"/></w:rPr><w:t>a</w:t></w:r></w:p>",
                 {"a"}},
        BodyCase{"a paragraph of a hidden style gives no line, unless a run in it is shown",
                 "<w:p><w:pPr><w:pStyle w:val=\"Secret\"/></w:pPr><w:r><w:t>Subject: hidden</w:t></w:r></w:p>"
                 "<w:p><w:pPr><w:pStyle w:val=\"Secret\"/></w:pPr><w:r><w:t>no</w:t></w:r><w:r><w:rPr>"
                 "<w:vanish w:val=\"false\"/></w:rPr><w:t>yes</w:t></w:r></w:p>",
                 {"yes"}},
        BodyCase{"the paragraph mark's hidden properties hide no text",
                 "<w:p><w:pPr><w:rPr><w:vanish/></w:rPr></w:pPr><w:r><w:t>shown</w:t></w:r></w:p>",
                 {"shown"}},
        BodyCase{"ruby text is left out, its base kept",
                 "<w:p><w:r><w:t>Kanji</w:t></w:r><w:r><w:ruby><w:rubyPr/><w:rt><w:r><w:t>RUBYTXT</w:t></w:r>"
                 "</w:rt><w:rubyBase><w:r><w:t>\u6f22\u5b57</w:t></w:r></w:rubyBase></w:ruby></w:r></w:p>",
                 {"Kanji\u6f22\u5b57"}},
        BodyCase{"a hyphen that does not break, an optional one and a symbol",
                 "<w:p><w:r><w:t>555</w:t><w:noBreakHyphen/><w:t>0142 Jahres</w:t><w:softHyphen/><w:t>bericht "
                 "</w:t><w:sym w:font=\"Wingdings\" w:char=\"F04A\"/></w:r></w:p>",
                 {"555-0142 Jahresbericht ?"}}));

// Runs without a styles member, as OpenDocumentBody does for the other dialect.
class OfficeOpenXmlBody : public ::testing::TestWithParam<BodyCase> {};

TEST_P(OfficeOpenXmlBody, GivesALineForEachParagraph) {
  // The reader gets no HiddenText here either; deleted and moved-away runs are left out by the
  // dialect alone.
  EXPECT_EQ(linesOf(officeOpenXmlText, officeOpenXml(GetParam().body)), GetParam().lines);
}

// Unlike in OpenDocument, text counts only inside text elements and keeps its blanks as written: "
// a  b " stays whole, while the line end and spaces before </w:p> and the field instruction " PAGE
// " give nothing. The same element name w:tab means a blank in a run but a tab stop in paragraph
// properties, so its place has to be looked at. A break inside a table cell becomes a blank,
// giving "Subject:\tBell tower", because a row has to stay one line. The text box stands in both
// mc:Choice and mc:Fallback, and just one "box" may come out.
INSTANTIATE_TEST_SUITE_P(
    Bodies, OfficeOpenXmlBody,
    ::testing::Values(
        BodyCase{"paragraphs", "<w:p><w:r><w:t>Subject: roof</w:t></w:r></w:p><w:p/>", {"Subject: roof", ""}},
        BodyCase{"text only in text elements",
                 "<w:p><w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r><w:instrText> PAGE </w:instrText>"
                 "</w:r><w:r><w:t>1</w:t></w:r>\n  </w:p>",
                 {"1"}},
        BodyCase{"white space as written", "<w:p><w:r><w:t xml:space=\"preserve\"> a  b </w:t></w:r></w:p>",
                 {" a  b "}},
        BodyCase{"a tab in a run is a blank; tab stops are not",
                 "<w:p><w:pPr><w:tabs><w:tab w:val=\"left\" w:pos=\"720\"/></w:tabs></w:pPr>"
                 "<w:r><w:t>Subject:</w:t></w:r><w:r><w:tab/><w:t>roof</w:t></w:r></w:p>",
                 {"Subject: roof"}},
        BodyCase{"a line break ends a line",
                 "<w:p><w:r><w:t>Mill Trust</w:t><w:br/><w:t>..comment</w:t><w:cr/><w:t>end</w:t></w:r></w:p>",
                 {"Mill Trust", "..comment", "end"}},
        BodyCase{"deleted and moved-away runs are left out, inserted ones kept",
                 "<w:p><w:del><w:r><w:delText>Subject: deleted</w:delText><w:tab/></w:r></w:del>"
                 "<w:moveFrom><w:r><w:t>moved</w:t></w:r></w:moveFrom>"
                 "<w:ins><w:r><w:t>inserted</w:t></w:r></w:ins></w:p>",
                 {"inserted"}},
        BodyCase{"a table row is a line, its cells joined by a tab",
                 "<w:tbl><w:tr><w:trPr/><w:tc><w:tcPr/><w:p><w:r><w:t>Subject:</w:t></w:r></w:p></w:tc><w:tc>"
                 "<w:p><w:r><w:t>Bell</w:t><w:br/><w:t>tower</w:t></w:r></w:p></w:tc></w:tr></w:tbl><w:p/>",
                 {"Subject:\tBell tower", ""}},
        BodyCase{"a text box given twice counts once",
                 "<w:p><w:r><w:t>before</w:t></w:r><w:r><mc:AlternateContent><mc:Choice Requires=\"wps\">"
                 "<w:drawing><w:txbxContent><w:p><w:r><w:t>box</w:t></w:r></w:p></w:txbxContent></w:drawing>"
                 "</mc:Choice><mc:Fallback><w:pict><w:txbxContent><w:p><w:r><w:t>box</w:t></w:r></w:p>"
                 "</w:txbxContent></w:pict></mc:Fallback></mc:AlternateContent></w:r></w:p>",
                 {"before", "box"}},
        BodyCase{"a line end inside a text element ends a line",
                 "<w:p><w:r><w:t>one\ntwo</w:t></w:r></w:p>", {"one", "two"}}));

// Twenty lines is the most a DocumentText is expected to keep, and they are the first ones, not
// the last.
TEST(ParagraphReader, KeepsTwentyLinesAndStopsTheParse) {
  std::string body;
  for (int n = 1; n <= 25; ++n) body += "<text:p>line " + std::to_string(n) + "</text:p>";
  // Malformed after the twenty-first paragraph: the parse never gets there.
  std::vector<std::string> lines = linesOf(openDocumentText, openDocument(body + "<text:p>&broken"));
  // Asserted rather than expected, because front() and back() on an empty vector are undefined;
  // the test has to stop here if no line came.
  ASSERT_EQ(lines.size(), 20u);
  EXPECT_EQ(lines.front(), "line 1");
  EXPECT_EQ(lines.back(), "line 20");
}

TEST(ParagraphReader, KeepsNoMoreBlanksThanALineHolds) {
  // The count 4000000000 is above 2147483647, the most a signed 32-bit integer holds, so it also
  // tries how the attribute is turned into a number. Adding that many blanks one by one, or
  // reserving room for them, would be costly for a member of a few bytes.
  std::vector<std::string> lines =
      linesOf(openDocumentText, openDocument("<text:p>a<text:s text:c=\"4000000000\"/>b</text:p><text:p>c</text:p>"));
  // The line is "a" and 254 blanks, 255 bytes in all, which is as much as a line keeps. The b
  // after the blanks no longer fits and is dropped, but the next paragraph still gives its own
  // line.
  EXPECT_EQ(lines, (std::vector<std::string>{std::string("a").append(254, ' '), "c"}));
}

// A line cut where a reader holds it (one byte more than a line keeps) is cut at the end of a
// character, even when a CR and line feed inside it (written as character references, which
// the XML parser leaves as they are) make it two lines whose last one is kept whole.
TEST(ParagraphReader, CutsALongLineAtTheEndOfACharacter) {
  // The numbers put the cut inside a character. "a", the CR and the line feed are 3 bytes, the 252
  // x make 255, and the é takes two more, 257 in all. A reader that holds 256 bytes would keep the
  // first byte of the é without the second. Character references are needed because an XML parser
  // turns a literal CR and line feed into a single line feed.
  std::string text = "a&#13;&#10;";
  text.append(252, 'x');
  text += "\xc3\xa9";
  const std::vector<std::string> lines =
      linesOf(officeOpenXmlText, officeOpenXml("<w:p><w:r><w:t>" + text + "</w:t></w:r></w:p>"));
  // Two lines and not three: the CR and line feed together end one line.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "a");
  // The 252 bytes are fewer than a line keeps, so no later cut could remove half a character left
  // at the end; it would show here as one byte too many.
  EXPECT_EQ(lines[1], std::string(252, 'x'));
}

// What comes before a fault of the member is kept: the XML that is malformed, declares a DTD
// or nests too deep is read up to there.
TEST(ParagraphReader, KeepsWhatCameBeforeAFaultOfTheMember) {
  // The end tag does not match its start tag, so the second paragraph is never finished. Its text
  // was read before the fault, yet a line counts only once it is ended, and "second" is not among
  // the lines.
  EXPECT_EQ(linesOf(openDocumentText, openDocument("<text:p>first</text:p><text:p>second</text:q>")),
            std::vector<std::string>{"first"});
  // The 300 spans are opened inside the second paragraph, after the first has already given its
  // line.
  std::string deep = "<text:p>first</text:p><text:p>";
  for (int n = 0; n < 300; ++n) deep += "<text:span>";
  EXPECT_EQ(linesOf(openDocumentText, openDocument(deep + "deep")), std::vector<std::string>{"first"});
  // The other side of the depth limit: 200 spans inside the paragraph and the three elements
  // around it make 204 levels, which still have to be read. The spans are closed again so that the
  // paragraph ends and gives its line.
  std::string shallow = "<text:p>";
  for (int n = 0; n < 200; ++n) shallow += "<text:span>";
  shallow += "deep";
  for (int n = 0; n < 200; ++n) shallow += "</text:span>";
  EXPECT_EQ(linesOf(openDocumentText, openDocument(shallow + "</text:p>")), std::vector<std::string>{"deep"});
}

TEST(XmlStream, ReadsNothingOfADocumentTypeDeclarationOrItsEntities) {
  // The paragraph refers to an entity that this member does not declare; the declaration is put in
  // front of it below.
  const std::string member = openDocument("<text:p>&subject;</text:p>");
  // An XML declaration may stand only at the very start, so the member's own is cut off after its
  // "?>" (the 2 steps over those two characters) and a new one, followed by the document type
  // declaration, takes its place.
  const std::string withEntity =
      "<?xml version=\"1.0\"?><!DOCTYPE office:document-content [<!ENTITY subject \"Subject: entity\">]>" +
      member.substr(member.find("?>") + 2);
  // No lines at all, not even an empty one for the paragraph: the read ends at the declaration,
  // before the body is reached.
  EXPECT_EQ(linesOf(openDocumentText, withEntity), std::vector<std::string>{});
  // The billion laughs: each entity ten of the one before.
  std::string laughs = "<?xml version=\"1.0\"?><!DOCTYPE d [<!ENTITY l0 \"Subject: ha\">";
  // Each pass declares an entity made of ten references to the one before, so l1 stands for 10
  // copies of l0 and l9 for 10 to the 9th. Eleven bytes of text would grow to some 11 billion if
  // l9 were expanded, from declarations of well under a kilobyte.
  for (int n = 1; n <= 9; ++n) {
    laughs += "<!ENTITY l" + std::to_string(n) + " \"";
    for (int k = 0; k < 10; ++k) laughs += "&l" + std::to_string(n - 1) + ";";
    laughs += "\">";
  }
  // "]>" closes the internal subset and the declaration, and the body follows without its own XML
  // declaration. Again the expected result is no line.
  EXPECT_EQ(linesOf(openDocumentText, laughs + "]>" + member.substr(member.find("?>") + 2)),
            std::vector<std::string>{});
}

// OpenOffice.org 1 names its DTD in a document type declaration: the member is read on, and
// the DTD is never read; a declaration with an internal subset, even an empty one, still ends
// the read.
TEST(XmlStream, ReadsPastADocumentTypeDeclarationThatOnlyNamesItsDtd) {
  // With an external DTD named but not read, a reference to an undeclared entity is no fault of
  // form, since the DTD might declare it. The reference is passed over, and the blanks on either
  // side of it, now next to each other, collapse into one: "an &unknown; entity" becomes "an
  // entity".
  const std::string member = openDocument("<text:p>kept</text:p><text:p>an &unknown; entity</text:p>");
  // The member without its XML declaration, shared by both prologs below, so that the two reads
  // differ only in the document type declaration.
  const std::string body = member.substr(member.find("?>") + 2);
  EXPECT_EQ(linesOf(openDocumentText, "<?xml version=\"1.0\"?><!DOCTYPE office:document-content PUBLIC "
                                      "\"-//OpenOffice.org//DTD OfficeDocument 1.0//EN\" \"office.dtd\">" + body),
            (std::vector<std::string>{"kept", "an entity"}));
  EXPECT_EQ(linesOf(openDocumentText, "<?xml version=\"1.0\"?><!DOCTYPE office:document-content SYSTEM "
                                      "\"office.dtd\" [ ]>" + body),
            std::vector<std::string>{});
}

}  // namespace
}  // namespace kolp
