#pragma once
// One XML member of a document, parsed by expat as its bytes come, for a handler that takes
// what it needs and then stops the parse. Element and attribute names reach the handler as
// the URI of their namespace, a '|' and the local name, whatever prefix the member gives the
// namespace. A member whose document type declaration holds an internal subset, or that
// declares an entity, or nests its elements deeper than maxXmlDepth, is read up to there;
// one that only names an external DTD is read on without it: nothing of a DTD is ever read
// or expanded.

#include <memory>
#include <span>
#include <string_view>

namespace kolp {

class XmlHandler {
 public:
  virtual ~XmlHandler() = default;
  // `attributes` holds names and values in turn, then a null pointer, as expat gives them.
  virtual void start(std::string_view name, const char** attributes) = 0;
  virtual void end(std::string_view name) = 0;
  // Character data, in pieces of any length.
  virtual void text(std::string_view utf8) = 0;
  // True once the handler has what it wants: the parse ends there.
  virtual bool done() const = 0;
};

// The value of an attribute (by its full name), or nothing.
std::string_view xmlAttribute(const char** attributes, std::string_view name);

// A namespace whose names reach the handler as those of another: a format's two versions that
// name the same things in two namespaces are read as one.
struct NamespaceAlias {
  std::string_view uri;
  std::string_view readAs;
};

class XmlStream {
 public:
  explicit XmlStream(XmlHandler& handler, std::span<const NamespaceAlias> aliases = {});
  ~XmlStream();
  XmlStream(const XmlStream&) = delete;
  XmlStream& operator=(const XmlStream&) = delete;

  // Parses the next bytes of the member (`last` with its final ones). False once the parse is
  // over: the handler is done, the member ended or is malformed, or it broke a limit.
  bool feed(std::string_view bytes, bool last);

 private:
  struct Parser;
  std::unique_ptr<Parser> parser_;
};

// A whole member held in memory, parsed for a handler.
void parseXml(std::string_view member, XmlHandler& handler, std::span<const NamespaceAlias> aliases = {});

}  // namespace kolp
