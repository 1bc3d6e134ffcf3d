#include "platform/linux/formats/office_document.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/linux/formats/hidden_text.h"
#include "platform/linux/formats/paragraph_collector.h"
#include "platform/linux/formats/property_collector.h"
#include "platform/linux/formats/xml_stream.h"

namespace kolp {

namespace {

#define KOLP_ODF_TEXT "urn:oasis:names:tc:opendocument:xmlns:text:1.0|"
#define KOLP_ODF_OFFICE "urn:oasis:names:tc:opendocument:xmlns:office:1.0|"
#define KOLP_ODF_TABLE "urn:oasis:names:tc:opendocument:xmlns:table:1.0|"
#define KOLP_OOXML_WORD "http://schemas.openxmlformats.org/wordprocessingml/2006/main|"
#define KOLP_DUBLIN_CORE "http://purl.org/dc/elements/1.1/|"
#define KOLP_OOO_TEXT "http://openoffice.org/2000/text|"
#define KOLP_OOO_OFFICE "http://openoffice.org/2000/office|"
#define KOLP_OOO_TABLE "http://openoffice.org/2000/table|"
#define KOLP_OOO_MANIFEST "http://openoffice.org/2001/manifest|"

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

// OpenOffice.org 1 and StarOffice 6 and 7, OpenDocument's forerunner: the same paragraphs
// in namespaces of their own, directly in office:body, with text:tab-stop for a tab and
// text:footnote and text:endnote for the notes.
constexpr ElementRole openOfficeRoles[] = {
    {KOLP_OOO_OFFICE "body", TextRole::body},
    {KOLP_OOO_TEXT "p", TextRole::paragraph},
    {KOLP_OOO_TEXT "h", TextRole::paragraph},
    {KOLP_OOO_TEXT "tab-stop", TextRole::tab},
    {KOLP_OOO_TEXT "line-break", TextRole::lineBreak},
    {KOLP_OOO_TEXT "s", TextRole::spaces},
    {KOLP_OOO_TABLE "table-row", TextRole::tableRow},
    {KOLP_OOO_TABLE "table-cell", TextRole::tableCell},
    {KOLP_OOO_TABLE "covered-table-cell", TextRole::tableCell},
    {KOLP_OOO_TEXT "footnote", TextRole::leftOut},
    {KOLP_OOO_TEXT "endnote", TextRole::leftOut},
    {KOLP_OOO_OFFICE "annotation", TextRole::leftOut},
    {KOLP_OOO_TEXT "tracked-changes", TextRole::leftOut},
    {"http://www.w3.org/2000/svg|desc", TextRole::leftOut},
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

// OpenOffice.org 1's texts and text templates (writer, writer.template, writer.global).
constexpr std::string_view openOfficeTextType = "application/vnd.sun.xml.writer";

constexpr std::string_view mainPartTypes[] = {
    "application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml",
    "application/vnd.ms-word.document.macroEnabled.main+xml",
    "application/vnd.openxmlformats-officedocument.wordprocessingml.template.main+xml",
    "application/vnd.ms-word.template.macroEnabledTemplate.main+xml",
};
constexpr std::string_view corePropertiesType = "application/vnd.openxmlformats-package.core-properties+xml";
constexpr std::string_view stylesType = "application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml";

// Strict Office Open XML names the same things as the transitional version, in namespaces of
// its own: its names are read as the transitional ones.
constexpr NamespaceAlias strictNamespaces[] = {
    {"http://purl.oclc.org/ooxml/wordprocessingml/main", "http://schemas.openxmlformats.org/wordprocessingml/2006/main"},
    {"http://purl.oclc.org/ooxml/officeDocument/relationships",
     "http://schemas.openxmlformats.org/officeDocument/2006/relationships"},
    {"http://purl.oclc.org/ooxml/officeDocument/math", "http://schemas.openxmlformats.org/officeDocument/2006/math"},
    {"http://purl.oclc.org/ooxml/drawingml/main", "http://schemas.openxmlformats.org/drawingml/2006/main"},
    {"http://purl.oclc.org/ooxml/drawingml/wordprocessingDrawing",
     "http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing"},
    {"http://purl.oclc.org/ooxml/drawingml/picture", "http://schemas.openxmlformats.org/drawingml/2006/picture"},
};

// The relationship of a package to its main part, in either version.
constexpr std::string_view mainPartRelationships[] = {
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument",
    "http://purl.oclc.org/ooxml/officeDocument/relationships/officeDocument",
};

// Streams a member through the parse of a handler, which may end it early; false when there
// is no such member.
bool parseMember(ZipArchive& archive, const std::string& name, XmlHandler& handler,
                 std::span<const NamespaceAlias> aliases = {}) {
  XmlStream stream(handler, aliases);
  return archive.read(name.c_str(), [&](std::string_view piece, bool last) { return stream.feed(piece, last); });
}

void readProperties(ZipArchive& archive, const std::string& member, DocumentText& text) {
  PropertyCollector properties(dcSubject, dcTitle);
  parseMember(archive, member, properties);
  text.setSubject(properties.subject());
  text.setTitle(properties.title());
}

// The `mimetype` member: its whole content is the type, with nothing around it; nothing
// when there is no such member.
std::optional<std::string> mimetypeOf(ZipArchive& archive) {
  std::string type;
  constexpr std::size_t longest = 64;
  const bool found = archive.read("mimetype", [&](std::string_view piece, bool) {
    type.append(piece.substr(0, longest + 1 - type.size()));
    return type.size() <= longest;
  });
  if (!found) return std::nullopt;
  return type;
}

bool isOpenDocumentText(const std::optional<std::string>& type) {
  for (std::string_view known : openDocumentTypes) {
    if (type == known) return true;
  }
  return false;
}

// The type the manifest gives the whole package (its entry for the path "/").
class ManifestType : public XmlHandler {
 public:
  void start(std::string_view name, const char** attributes) override {
    if (name != KOLP_OOO_MANIFEST "file-entry") return;
    if (xmlAttribute(attributes, KOLP_OOO_MANIFEST "full-path") != "/") return;
    type = xmlAttribute(attributes, KOLP_OOO_MANIFEST "media-type");
    seen = true;
  }
  void end(std::string_view) override {}
  void text(std::string_view) override {}
  bool done() const override { return seen; }

  std::string type;
  bool seen = false;
};

// OpenOffice.org 1's text: the type its mimetype member gives, or, in a package that has
// none (as StarOffice 6 wrote some), the type its manifest gives it.
bool isOpenOfficeText(ZipArchive& archive, const std::optional<std::string>& mimetype) {
  if (mimetype) return mimetype->starts_with(openOfficeTextType);
  ManifestType manifest;
  parseMember(archive, "META-INF/manifest.xml", manifest);
  return manifest.type.starts_with(openOfficeTextType);
}

bool isMainPartType(std::string_view type) {
  return std::find(std::begin(mainPartTypes), std::end(mainPartTypes), type) != std::end(mainPartTypes);
}

// A part's name as a member of the archive: without the leading slash of a part name.
std::string memberName(std::string_view part) {
  if (part.starts_with('/')) part.remove_prefix(1);
  return std::string(part);
}

bool sameExtension(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// The types [Content_Types].xml gives: the parts it names one by one (the main part of a
// word-processing document, the core properties and the styles, as members of the archive),
// and the types it gives by extension.
class ContentTypes : public XmlHandler {
 public:
  void start(std::string_view name, const char** attributes) override {
    const std::string_view type = xmlAttribute(attributes, "ContentType");
    if (name == "http://schemas.openxmlformats.org/package/2006/content-types|Default") {
      defaults_.emplace_back(xmlAttribute(attributes, "Extension"), type);
      return;
    }
    if (name != "http://schemas.openxmlformats.org/package/2006/content-types|Override") return;
    const std::string part = memberName(xmlAttribute(attributes, "PartName"));
    overrides_.emplace_back(part, type);
    if (isMainPartType(type) && mainPart.empty()) mainPart = part;
    if (type == corePropertiesType && coreProperties.empty()) coreProperties = part;
    if (type == stylesType && styles.empty()) styles = part;
  }
  void end(std::string_view) override {}
  void text(std::string_view) override {}
  bool done() const override { return false; }

  // The type of a member: the one named for it, else the one of its extension.
  std::string_view typeOf(std::string_view member) const {
    for (const auto& [part, type] : overrides_) {
      if (part == member) return type;
    }
    const std::size_t dot = member.rfind('.');
    const std::string_view extension = dot == std::string_view::npos ? "" : member.substr(dot + 1);
    for (const auto& [given, type] : defaults_) {
      if (sameExtension(given, extension)) return type;
    }
    return {};
  }

  std::string mainPart;
  std::string coreProperties;
  std::string styles;

 private:
  std::vector<std::pair<std::string, std::string>> overrides_;
  std::vector<std::pair<std::string, std::string>> defaults_;
};

// The package's own relationships (_rels/.rels): the part it names as its main part.
class PackageRelationships : public XmlHandler {
 public:
  void start(std::string_view name, const char** attributes) override {
    if (name != "http://schemas.openxmlformats.org/package/2006/relationships|Relationship" || !mainPart.empty()) {
      return;
    }
    const std::string_view type = xmlAttribute(attributes, "Type");
    if (std::find(std::begin(mainPartRelationships), std::end(mainPartRelationships), type) ==
        std::end(mainPartRelationships)) {
      return;
    }
    std::string_view target = xmlAttribute(attributes, "Target");
    if (target.starts_with("./")) target.remove_prefix(2);
    mainPart = memberName(target);
  }
  void end(std::string_view) override {}
  void text(std::string_view) override {}
  bool done() const override { return !mainPart.empty(); }

  std::string mainPart;
};

// The main part of a word-processing document: the part [Content_Types].xml names with such a
// type, or else the package's main part when its type, named or by its extension, is such a
// type; nothing for any other package. An archive cut short may have lost its
// [Content_Types].xml, which most producers write last: then the package's main part is
// taken, to be read as a word-processing document's body only if it holds one.
std::string mainPartOf(ZipArchive& archive, const ContentTypes& types, bool typesRead) {
  if (!types.mainPart.empty()) return types.mainPart;
  PackageRelationships relationships;
  parseMember(archive, "_rels/.rels", relationships);
  if (typesRead && !isMainPartType(types.typeOf(relationships.mainPart))) return {};
  return relationships.mainPart;
}

}  // namespace

const TextDialect openDocumentText{openDocumentRoles, true, true, KOLP_ODF_TEXT "c"};
const TextDialect officeOpenXmlText{officeOpenXmlRoles, false, false, {}};
const TextDialect openOfficeText{openOfficeRoles, true, true, KOLP_OOO_TEXT "c"};

#undef KOLP_ODF_TEXT
#undef KOLP_ODF_OFFICE
#undef KOLP_ODF_TABLE
#undef KOLP_OOXML_WORD
#undef KOLP_DUBLIN_CORE
#undef KOLP_OOO_TEXT
#undef KOLP_OOO_OFFICE
#undef KOLP_OOO_TABLE
#undef KOLP_OOO_MANIFEST

bool readOfficeDocument(ZipArchive& archive, DocumentText& text) {
  const std::optional<std::string> mimetype = mimetypeOf(archive);
  if (isOpenDocumentText(mimetype)) {
    OpenDocumentHiddenText hidden;
    parseMember(archive, "styles.xml", hidden);
    ParagraphCollector body(openDocumentText, text, &hidden);
    parseMember(archive, "content.xml", body);
    readProperties(archive, "meta.xml", text);
    return true;
  }
  // OpenOffice.org 1's hidden text is in a dialect of its own, which is not read.
  if (isOpenOfficeText(archive, mimetype)) {
    ParagraphCollector body(openOfficeText, text);
    parseMember(archive, "content.xml", body);
    readProperties(archive, "meta.xml", text);
    return true;
  }
  ContentTypes parts;
  const bool typesRead = parseMember(archive, "[Content_Types].xml", parts);
  const std::string mainPart = mainPartOf(archive, parts, typesRead);
  if (mainPart.empty()) return false;
  OfficeOpenXmlHiddenText hidden;
  parseMember(archive, parts.styles.empty() ? "word/styles.xml" : parts.styles, hidden, strictNamespaces);
  ParagraphCollector body(officeOpenXmlText, text, &hidden);
  parseMember(archive, mainPart, body, strictNamespaces);
  if (!typesRead && !body.readBody()) return false;
  readProperties(archive, parts.coreProperties.empty() ? "docProps/core.xml" : parts.coreProperties, text);
  return true;
}

}  // namespace kolp
