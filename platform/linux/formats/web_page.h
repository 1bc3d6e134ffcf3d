#pragma once
// A web page read through libxml2's HTML parser, as it streams, as the text a browser shows of
// it: one line a block (a paragraph, a heading, a list item, a division...), a line break
// ending a line, a table row one line with its cells joined by a tab, runs of white space one
// blank but inside <pre>; scripts, styles, the head and what the page hides (the hidden
// attribute, an inline display: none) left out. Its <title> is its title property; it has no
// subject. The parser decodes the page's own character encoding and its entities.

#include <cstdint>
#include <span>

#include "platform/linux/formats/document_bytes.h"
#include "platform/linux/formats/document_text.h"

namespace kolp {

// True when a file that begins with these bytes is a web page: after a UTF-8 byte-order mark
// and white space, if any, a document type declaration of HTML or an <html> start tag, in any
// letter case. A text that only mentions <html> later, or an XML file, is no web page.
bool isWebPageStart(std::span<const std::uint8_t> start);

// Reads the page's text and title; false when libxml2 cannot set up its parser.
bool readWebPage(DocumentBytes& bytes, DocumentText& text);

}  // namespace kolp
