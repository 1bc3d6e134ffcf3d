#include "platform/linux/formats/office_document.h"

#include <array>
#include <string>
#include <string_view>

#include "platform/linux/formats/hidden_text.h"
#include "platform/linux/formats/paragraph_reader.h"
#include "platform/linux/formats/property_reader.h"
#include "platform/linux/formats/xml_stream.h"

namespace kolp {

namespace {

#define KOLP_ODF_TEXT "urn:oasis:names:tc:opendocument:xmlns:text:1.0|"
#define KOLP_ODF_OFFICE "urn:oasis:names:tc:opendocument:xmlns:office:1.0|"
#define KOLP_ODF_TABLE "urn:oasis:names:tc:opendocument:xmlns:table:1.0|"
#define KOLP_OOXML_WORD "http://schemas.openxmlformats.org/wordprocessingml/2006/main|"
#define KOLP_DUBLIN_CORE "http://purl.org/dc/elements/1.1/|"

constexpr std::string_view dcSubject = KOLP_DUBLIN_CORE "subject";
constexpr std::string_view dcTitle = KOLP_DUBLIN_CORE "title";

// OpenDocument: the paragraphs of office:text; runs of white space in them are one blank.
constexpr ElementRole openDocumentRoles[] = {
    {KOLP_ODF_OFFICE "text", TextRole::body},
    {KOLP_ODF_TEXT "p", TextRole::paragraph},
    {KOLP_ODF_TEXT "h", TextRole::paragraph},
    {KOLP_ODF_TEXT "tab", TextRole::tab},
    {KOLP_ODF_TEXT "line-break", TextRole::lineBreak},
    {KOLP_ODF_TEXT "s", TextRole::spaces},
    {KOLP_ODF_TABLE "table-row", TextRole::tableRow},
    {KOLP_ODF_TABLE "table-cell", TextRole::tableCell},
    {KOLP_ODF_TABLE "covered-table-cell", TextRole::tableCell},  // under a cell merged across it
    {KOLP_ODF_TEXT "note", TextRole::leftOut},              // footnotes and endnotes
    {KOLP_ODF_OFFICE "annotation", TextRole::leftOut},      // comments
    {KOLP_ODF_TEXT "tracked-changes", TextRole::leftOut},   // what deleted changes took out
    {KOLP_ODF_TEXT "ruby-text", TextRole::leftOut},         // the reading above its base
    // The name and description of a picture are not text.
    {"urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0|title", TextRole::leftOut},
    {"urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0|desc", TextRole::leftOut},
};

// Office Open XML: the text of the w:t elements of the paragraphs of w:body. Deleted and
// moved-away runs are left out, and so are paragraph properties (whose tab stops are w:tab
// too), the second version of content that the file gives in two (mc:Fallback) and the
// reading of ruby text (w:rt; its base stays). A hyphen that does not break is a hyphen, an
// optional one (w:softHyphen) nothing, and a character of a symbol font (w:sym), which has
// no Unicode of its own, one that stands for what has no spelling.
constexpr ElementRole officeOpenXmlRoles[] = {
    {KOLP_OOXML_WORD "body", TextRole::body},
    {KOLP_OOXML_WORD "p", TextRole::paragraph},
    {KOLP_OOXML_WORD "t", TextRole::text},
    {KOLP_OOXML_WORD "tab", TextRole::tab},
    {KOLP_OOXML_WORD "br", TextRole::lineBreak},
    {KOLP_OOXML_WORD "cr", TextRole::lineBreak},
    {KOLP_OOXML_WORD "tr", TextRole::tableRow},
    {KOLP_OOXML_WORD "tc", TextRole::tableCell},
    {KOLP_OOXML_WORD "pPr", TextRole::leftOut},
    {KOLP_OOXML_WORD "del", TextRole::leftOut},
    {KOLP_OOXML_WORD "moveFrom", TextRole::leftOut},
    {KOLP_OOXML_WORD "rt", TextRole::leftOut},
    {KOLP_OOXML_WORD "noBreakHyphen", TextRole::character, "-"},
    {KOLP_OOXML_WORD "sym", TextRole::character, "?"},
    {"http://schemas.openxmlformats.org/markup-compatibility/2006|Fallback", TextRole::leftOut},
};

constexpr std::string_view openDocumentTypes[] = {
    "application/vnd.oasis.opendocument.text",
    "application/vnd.oasis.opendocument.text-template",
};

constexpr std::string_view mainPartTypes[] = {
    "application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml",
    "application/vnd.ms-word.document.macroEnabled.main+xml",
    "application/vnd.openxmlformats-officedocument.wordprocessingml.template.main+xml",
};
constexpr std::string_view corePropertiesType = "application/vnd.openxmlformats-package.core-properties+xml";
constexpr std::string_view stylesType = "application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml";

// Streams a member through the parse of a handler, which may end it early.
void parseMember(ZipArchive& archive, const std::string& name, XmlHandler& handler) {
  XmlStream stream(handler);
  archive.read(name.c_str(), [&](std::string_view piece, bool last) { return stream.feed(piece, last); });
}

void readProperties(ZipArchive& archive, const std::string& member, DocumentText& text) {
  PropertyReader properties(dcSubject, dcTitle);
  parseMember(archive, member, properties);
  text.setSubject(properties.subject());
  text.setTitle(properties.title());
}

// The `mimetype` member: its whole content is the type, with nothing around it.
bool isOpenDocumentText(ZipArchive& archive) {
  std::string type;
  constexpr std::size_t longest = 64;
  archive.read("mimetype", [&](std::string_view piece, bool) {
    type.append(piece.substr(0, longest + 1 - type.size()));
    return type.size() <= longest;
  });
  for (std::string_view known : openDocumentTypes) {
    if (type == known) return true;
  }
  return false;
}

// The parts [Content_Types].xml names: the main part of a word-processing document and the
// core properties, as members of the archive (their names without the leading slash).
class ContentTypes : public XmlHandler {
 public:
  void start(std::string_view name, const char** attributes) override {
    if (name != "http://schemas.openxmlformats.org/package/2006/content-types|Override") return;
    std::string_view part = xmlAttribute(attributes, "PartName");
    std::string_view type = xmlAttribute(attributes, "ContentType");
    if (part.starts_with('/')) part.remove_prefix(1);
    for (std::string_view main : mainPartTypes) {
      if (type == main && mainPart.empty()) mainPart = part;
    }
    if (type == corePropertiesType && coreProperties.empty()) coreProperties = part;
    if (type == stylesType && styles.empty()) styles = part;
  }
  void end(std::string_view) override {}
  void text(std::string_view) override {}
  bool done() const override { return !mainPart.empty() && !coreProperties.empty() && !styles.empty(); }

  std::string mainPart;
  std::string coreProperties;
  std::string styles;
};

}  // namespace

const TextDialect openDocumentText{openDocumentRoles, true, true, KOLP_ODF_TEXT "c"};
const TextDialect officeOpenXmlText{officeOpenXmlRoles, false, false, {}};

#undef KOLP_ODF_TEXT
#undef KOLP_ODF_OFFICE
#undef KOLP_ODF_TABLE
#undef KOLP_OOXML_WORD
#undef KOLP_DUBLIN_CORE

bool readOfficeDocument(ZipArchive& archive, DocumentText& text) {
  if (isOpenDocumentText(archive)) {
    OpenDocumentHiddenText hidden;
    parseMember(archive, "styles.xml", hidden);
    ParagraphReader body(openDocumentText, text, &hidden);
    parseMember(archive, "content.xml", body);
    readProperties(archive, "meta.xml", text);
    return true;
  }
  ContentTypes parts;
  parseMember(archive, "[Content_Types].xml", parts);
  if (parts.mainPart.empty()) return false;
  OfficeOpenXmlHiddenText hidden;
  parseMember(archive, parts.styles.empty() ? "word/styles.xml" : parts.styles, hidden);
  ParagraphReader body(officeOpenXmlText, text, &hidden);
  parseMember(archive, parts.mainPart, body);
  readProperties(archive, parts.coreProperties.empty() ? "docProps/core.xml" : parts.coreProperties, text);
  return true;
}

}  // namespace kolp
