/*
 * Runs small XML members through parseXml into a PropertyCollector and compares the subject and
 * title left in it. The cases cover plain elements, XMP's nested items, repeated and absent
 * elements, and the limit on a value's length. Each call uses a new collector, so nothing carries
 * over between cases.
 */
#include "platform/linux/formats/property_collector.h"

#include <gtest/gtest.h>

#include <string>

namespace kolp {
namespace {

// Names are matched by namespace URI and not by prefix, which is why the member below that writes
// d:subject still gives a subject.
constexpr const char* dcSubject = "http://purl.org/dc/elements/1.1/|subject";
constexpr const char* dcDescription = "http://purl.org/dc/elements/1.1/|description";
constexpr const char* dcTitle = "http://purl.org/dc/elements/1.1/|title";

struct Read {
  std::string subject;
  std::string title;
  bool operator==(const Read&) const = default;
};

// Lets a failed EXPECT_EQ print both properties; the brackets make blanks at either end visible.
std::ostream& operator<<(std::ostream& out, const Read& read) {
  return out << "subject [" << read.subject << "] title [" << read.title << "]";
}

Read propertiesOf(const std::string& member, const char* subjectElement = dcSubject) {
  PropertyCollector reader(subjectElement, dcTitle);
  parseXml(member, reader);
  return {reader.subject(), reader.title()};
}

const std::string dublinCore = "xmlns:dc=\"http://purl.org/dc/elements/1.1/\"";

TEST(PropertyCollector, TakesTheSubjectAndTitleElementsOfTheMember) {
  // OpenDocument's meta.xml, with the prefixes LibreOffice gives.
  EXPECT_EQ(propertiesOf("<office:document-meta xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" " +
                         dublinCore + "><office:meta>\n  <dc:title>Letter to the mill trust</dc:title>\n"
                         "  <dc:subject>Grant for the grist mill roof</dc:subject>\n</office:meta></office:document-meta>"),
            (Read{"Grant for the grist mill roof", "Letter to the mill trust"}));
  // Office Open XML's core properties, under another prefix for the same namespace.
  EXPECT_EQ(propertiesOf("<cp:coreProperties xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/"
                         "core-properties\" xmlns:d=\"http://purl.org/dc/elements/1.1/\"><d:subject> Roof </d:subject>"
                         "</cp:coreProperties>"),
            (Read{" Roof ", ""}));
  // The second title arrives when the first is already marked seen, so it is passed over.
  EXPECT_EQ(propertiesOf("<m " + dublinCore + "><dc:title>First</dc:title><dc:title>Second</dc:title></m>"),
            (Read{"", "First"}));
  EXPECT_EQ(propertiesOf("<m " + dublinCore + "><dc:creator>Clerk</dc:creator></m>"), (Read{"", ""}));
}

// XMP gives each property as alternatives in rdf:li elements; the white space around them is
// only the layout of the packet.
TEST(PropertyCollector, TakesTheFirstItemOfAnXmpProperty) {
  // The line breaks and indents around the title's items land in the direct text, which is dropped
  // because items were found. The keyword under dc:subject must not show up: this case asks for
  // dc:description as the subject.
  const std::string xmp =
      "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
      "<rdf:Description rdf:about=\"\" " + dublinCore + ">\n"
      "  <dc:title>\n    <rdf:Alt>\n      <rdf:li xml:lang=\"x-default\">Report to the trustees</rdf:li>\n"
      "      <rdf:li xml:lang=\"fr\">Rapport</rdf:li>\n    </rdf:Alt>\n  </dc:title>\n"
      "  <dc:description><rdf:Alt><rdf:li xml:lang=\"x-default\">Grant for the roof</rdf:li></rdf:Alt>"
      "</dc:description>\n  <dc:subject><rdf:Bag><rdf:li>keyword</rdf:li></rdf:Bag></dc:subject>\n"
      "</rdf:Description></rdf:RDF></x:xmpmeta>";
  EXPECT_EQ(propertiesOf(xmp, dcDescription), (Read{"Grant for the roof", "Report to the trustees"}));
}

TEST(PropertyCollector, KeepsAKilobyteOfAPropertyCutAtTheEndOfACharacter) {
  std::string title;
  // Each é is two bytes, so the 1,024 bytes expected below are 512 whole characters.
  for (int n = 0; n < 1000; ++n) title += "\xc3\xa9";  // 2,000 bytes of é
  Read read = propertiesOf("<m " + dublinCore + "><dc:title>" + title + "</dc:title></m>");
  EXPECT_EQ(read.title, title.substr(0, 1024));
}

}  // namespace
}  // namespace kolp
