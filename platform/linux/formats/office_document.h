#pragma once
// The word-processing documents that are ZIP archives of XML, told by their content:
//   - an OpenDocument text: its `mimetype` member holds the type of a text or a text
//     template; the text is the body of content.xml, the properties those of meta.xml;
//   - an OpenOffice.org 1 text (.sxw, .stw, StarOffice 6 and 7): its `mimetype` member holds
//     a type that begins application/vnd.sun.xml.writer, or, when it has none, its
//     META-INF/manifest.xml gives the package such a type; read as an OpenDocument text, in
//     OpenOffice.org's namespaces;
//   - an Office Open XML word-processing document: its [Content_Types].xml names a main part
//     of a document, a macro-enabled document or a template; the text is that part's body,
//     the properties those of its core properties (docProps/core.xml).
// Notes, comments, headers, footers, deleted tracked changes, ruby readings and what the author
// hid (hidden_text.h, after the styles of styles.xml) are not part of the text: the members
// that hold them are never read, and those held in the body are left out.

#include "platform/linux/formats/document_text.h"
#include "platform/linux/formats/paragraph_collector.h"
#include "platform/linux/formats/zip_archive.h"

namespace kolp {

// How the body of each kind of document makes its lines.
extern const TextDialect openDocumentText;
extern const TextDialect officeOpenXmlText;
extern const TextDialect openOfficeText;

// Reads the text and the properties of the document this archive holds; false when it holds
// neither kind of document (and nothing is read into `text`).
bool readOfficeDocument(ZipArchive& archive, DocumentText& text);

}  // namespace kolp
