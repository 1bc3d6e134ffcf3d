#include "platform/linux/formats/xml_stream.h"

#include <expat.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "platform/linux/formats/document_limits.h"

namespace kolp {

// The view points into expat's own strings, so a handler must copy a value it keeps beyond
// start(). A missing attribute and an empty one look the same.
std::string_view xmlAttribute(const char** attributes, std::string_view name) {
  for (const char** a = attributes; a != nullptr && *a != nullptr; a += 2) {
    if (name == a[0]) return a[1];
  }
  return {};
}

struct XmlStream::Parser {
  XML_Parser expat = nullptr;
  XmlHandler* handler = nullptr;
  std::span<const NamespaceAlias> aliases;
  int depth = 0;
  bool over = false;
  // The names of an element and its attributes read as their aliases, while it is handed on.
  std::string name;
  std::vector<std::string> attributeNames;
  std::vector<const char*> attributes;

  // The name as the handler reads it, in `room` when an alias changes it.
  const char* aliased(const char* full, std::string& room) const {
    const std::string_view name(full);
    for (const NamespaceAlias& alias : aliases) {
      if (name.size() > alias.uri.size() && name.starts_with(alias.uri) && name[alias.uri.size()] == '|') {
        room.assign(alias.readAs);
        room.append(name.substr(alias.uri.size()));
        return room.c_str();
      }
    }
    return full;
  }

  void start(const XML_Char* full, const XML_Char** given) {
    if (aliases.empty()) return handler->start(full, given);
    std::size_t count = 0;
    while (given[count] != nullptr) ++count;
    attributeNames.resize(count / 2);
    attributes.assign(given, given + count + 1);
    for (std::size_t i = 0; i < count; i += 2) attributes[i] = aliased(given[i], attributeNames[i / 2]);
    handler->start(aliased(full, name), attributes.data());
  }

  // A stop that cannot be resumed makes XML_Parse return an error, so feed() ends as it does on
  // malformed input. expat may still report the end of an empty element afterwards.
  void stop() {
    over = true;
    XML_StopParser(expat, XML_FALSE);
  }
  static Parser& of(void* data) { return *static_cast<Parser*>(data); }

  static void onStart(void* data, const XML_Char* name, const XML_Char** attributes) {
    Parser& p = of(data);
    if (++p.depth > maxXmlDepth) return p.stop();
    p.start(name, attributes);
    if (p.handler->done()) p.stop();
  }
  static void onEnd(void* data, const XML_Char* name) {
    Parser& p = of(data);
    --p.depth;
    p.handler->end(p.aliased(name, p.name));
    if (p.handler->done()) p.stop();
  }
  static void onText(void* data, const XML_Char* text, int length) {
    Parser& p = of(data);
    p.handler->text(std::string_view(text, static_cast<std::size_t>(length)));
    if (p.handler->done()) p.stop();
  }
  // A document type declaration that names its DTD by an identifier alone (as OpenOffice.org
  // 1 writes one) is read past: the DTD it names is never read. One with an internal subset,
  // and an entity declaration, end the parse before anything of them is used.
  static void onDoctype(void* data, const XML_Char*, const XML_Char*, const XML_Char*, int internalSubset) {
    if (internalSubset != 0) of(data).stop();
  }
  static void onEntity(void* data, const XML_Char*, int, const XML_Char*, int, const XML_Char*,
                       const XML_Char*, const XML_Char*, const XML_Char*) {
    of(data).stop();
  }
};

XmlStream::XmlStream(XmlHandler& handler, std::span<const NamespaceAlias> aliases)
    : parser_(std::make_unique<Parser>()) {
  Parser& p = *parser_;
  p.handler = &handler;
  p.aliases = aliases;
  p.expat = XML_ParserCreateNS(nullptr, '|');
  if (p.expat == nullptr) {
    p.over = true;
    return;
  }
  XML_SetUserData(p.expat, &p);
  XML_SetElementHandler(p.expat, Parser::onStart, Parser::onEnd);
  XML_SetCharacterDataHandler(p.expat, Parser::onText);
  XML_SetStartDoctypeDeclHandler(p.expat, Parser::onDoctype);
  XML_SetEntityDeclHandler(p.expat, Parser::onEntity);
  XML_SetParamEntityParsing(p.expat, XML_PARAM_ENTITY_PARSING_NEVER);
}

XmlStream::~XmlStream() {
  if (parser_->expat != nullptr) XML_ParserFree(parser_->expat);
}

bool XmlStream::feed(std::string_view bytes, bool last) {
  Parser& p = *parser_;
  while (!p.over && (!bytes.empty() || last)) {
    // expat takes at most INT_MAX bytes at a time.
    const std::size_t piece = std::min<std::size_t>(bytes.size(), INT_MAX);
    // Of 3,000,000,000 last bytes, the first piece of 2,147,483,647 is not final, the remaining
    // 852,516,353 are. An empty last call still reaches expat once, to finish the parse.
    const bool final = last && piece == bytes.size();
    if (XML_Parse(p.expat, bytes.data(), static_cast<int>(piece), final) != XML_STATUS_OK || final) {
      p.over = true;
    }
    bytes.remove_prefix(piece);
    if (final) break;
  }
  return !p.over;
}

void parseXml(std::string_view member, XmlHandler& handler, std::span<const NamespaceAlias> aliases) {
  XmlStream stream(handler, aliases);
  stream.feed(member, true);
}

}  // namespace kolp
