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

struct BodyCase {
  const char* what;
  std::string body;
  std::vector<std::string> lines;
};

std::vector<std::string> linesOf(const TextDialect& dialect, const std::string& member) {
  DocumentText text;
  ParagraphReader reader(dialect, text);
  parseXml(member, reader);
  return text.lines();
}

// content.xml with the body given.
std::string openDocument(const std::string& body) {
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
  return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
         "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
         "xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\">"
         "<w:body>" + body + "<w:sectPr/></w:body></w:document>";
}

class OpenDocumentBody : public ::testing::TestWithParam<BodyCase> {};

TEST_P(OpenDocumentBody, GivesALineForEachParagraph) {
  EXPECT_EQ(linesOf(openDocumentText, openDocument(GetParam().body)), GetParam().lines);
}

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
        BodyCase{"table cells", "<table:table><table:table-row><table:table-cell><text:p>a</text:p>"
                                "</table:table-cell><table:table-cell><text:p>b</text:p></table:table-cell>"
                                "</table:table-row></table:table>",
                 {"a", "b"}},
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

class OfficeOpenXmlBody : public ::testing::TestWithParam<BodyCase> {};

TEST_P(OfficeOpenXmlBody, GivesALineForEachParagraph) {
  EXPECT_EQ(linesOf(officeOpenXmlText, officeOpenXml(GetParam().body)), GetParam().lines);
}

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
        BodyCase{"table cells",
                 "<w:tbl><w:tr><w:tc><w:p><w:r><w:t>a</w:t></w:r></w:p></w:tc><w:tc><w:p><w:r><w:t>b</w:t>"
                 "</w:r></w:p></w:tc></w:tr></w:tbl>",
                 {"a", "b"}},
        BodyCase{"a text box given twice counts once",
                 "<w:p><w:r><w:t>before</w:t></w:r><w:r><mc:AlternateContent><mc:Choice Requires=\"wps\">"
                 "<w:drawing><w:txbxContent><w:p><w:r><w:t>box</w:t></w:r></w:p></w:txbxContent></w:drawing>"
                 "</mc:Choice><mc:Fallback><w:pict><w:txbxContent><w:p><w:r><w:t>box</w:t></w:r></w:p>"
                 "</w:txbxContent></w:pict></mc:Fallback></mc:AlternateContent></w:r></w:p>",
                 {"before", "box"}},
        BodyCase{"a line end inside a text element ends a line",
                 "<w:p><w:r><w:t>one\ntwo</w:t></w:r></w:p>", {"one", "two"}}));

TEST(ParagraphReader, KeepsTwentyLinesAndStopsTheParse) {
  std::string body;
  for (int n = 1; n <= 25; ++n) body += "<text:p>line " + std::to_string(n) + "</text:p>";
  // Malformed after the twenty-first paragraph: the parse never gets there.
  std::vector<std::string> lines = linesOf(openDocumentText, openDocument(body + "<text:p>&broken"));
  ASSERT_EQ(lines.size(), 20u);
  EXPECT_EQ(lines.front(), "line 1");
  EXPECT_EQ(lines.back(), "line 20");
}

TEST(ParagraphReader, KeepsNoMoreBlanksThanTheTextHolds) {
  std::vector<std::string> lines =
      linesOf(openDocumentText, openDocument("<text:p>a<text:s text:c=\"4000000000\"/>b</text:p>"));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_LT(lines[0].size(), 5120u);
  EXPECT_EQ(lines[0].find_first_not_of(' ', 1), std::string::npos);
}

// A line cut at what the text keeps (5,120 bytes) is cut at the end of a character, even when a
// CR and line feed inside it (written as character references, which the XML parser leaves
// as they are) make it two lines whose last one fits.
TEST(ParagraphReader, CutsALongLineAtTheEndOfACharacter) {
  std::string text = "a&#13;&#10;";
  text.append(5116, 'x');
  text += "\xc3\xa9";
  const std::vector<std::string> lines =
      linesOf(officeOpenXmlText, officeOpenXml("<w:p><w:r><w:t>" + text + "</w:t></w:r></w:p>"));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "a");
  EXPECT_EQ(lines[1], std::string(5116, 'x'));
}

// What comes before a fault of the member is kept: the XML that is malformed, declares a DTD
// or nests too deep is read up to there.
TEST(ParagraphReader, KeepsWhatCameBeforeAFaultOfTheMember) {
  EXPECT_EQ(linesOf(openDocumentText, openDocument("<text:p>first</text:p><text:p>second</text:q>")),
            std::vector<std::string>{"first"});
  std::string deep = "<text:p>first</text:p><text:p>";
  for (int n = 0; n < 300; ++n) deep += "<text:span>";
  EXPECT_EQ(linesOf(openDocumentText, openDocument(deep + "deep")), std::vector<std::string>{"first"});
  std::string shallow = "<text:p>";
  for (int n = 0; n < 200; ++n) shallow += "<text:span>";
  shallow += "deep";
  for (int n = 0; n < 200; ++n) shallow += "</text:span>";
  EXPECT_EQ(linesOf(openDocumentText, openDocument(shallow + "</text:p>")), std::vector<std::string>{"deep"});
}

TEST(XmlStream, ReadsNothingOfADocumentTypeDeclarationOrItsEntities) {
  const std::string member = openDocument("<text:p>&subject;</text:p>");
  const std::string withEntity =
      "<?xml version=\"1.0\"?><!DOCTYPE office:document-content [<!ENTITY subject \"Subject: entity\">]>" +
      member.substr(member.find("?>") + 2);
  EXPECT_EQ(linesOf(openDocumentText, withEntity), std::vector<std::string>{});
  // The billion laughs: each entity ten of the one before.
  std::string laughs = "<?xml version=\"1.0\"?><!DOCTYPE d [<!ENTITY l0 \"Subject: ha\">";
  for (int n = 1; n <= 9; ++n) {
    laughs += "<!ENTITY l" + std::to_string(n) + " \"";
    for (int k = 0; k < 10; ++k) laughs += "&l" + std::to_string(n - 1) + ";";
    laughs += "\">";
  }
  EXPECT_EQ(linesOf(openDocumentText, laughs + "]>" + member.substr(member.find("?>") + 2)),
            std::vector<std::string>{});
}

}  // namespace
}  // namespace kolp
