#pragma once
// The subject and the title of a document from an XML member that holds them as elements:
// OpenDocument's meta.xml and Office Open XML's core properties (dc:subject, dc:title), and a
// PDF's XMP metadata (dc:description, dc:title, each an alternative of rdf:li elements). A
// property is the character data of its element, or of the first rdf:li inside it.

#include <string>
#include <string_view>

#include "platform/linux/formats/document_text.h"
#include "platform/linux/formats/xml_stream.h"

namespace kolp {

class PropertyCollector : public XmlHandler {
 public:
  // The elements (namespace URI, '|', local name) that hold the subject and the title.
  PropertyCollector(std::string_view subjectElement, std::string_view titleElement)
      : subjectElement_(subjectElement), titleElement_(titleElement) {}
  void start(std::string_view name, const char** attributes) override;
  void end(std::string_view name) override;
  void text(std::string_view utf8) override;
  // Done once both elements have been read.
  bool done() const override { return subject_.seen && title_.seen; }

  const std::string& subject() const { return subject_.value; }
  const std::string& title() const { return title_.value; }

 private:
  struct Property {
    bool seen = false;
    std::string value;
  };
  std::string_view subjectElement_;
  std::string_view titleElement_;
  Property subject_;
  Property title_;
  Property* inside_ = nullptr;  // the property whose element is open, if any
  int depth_ = 0;               // elements open inside it
  int items_ = 0;               // rdf:li elements begun inside it
  bool inFirstItem_ = false;
  std::string direct_;          // character data directly in the element
  std::string firstItem_;
};

}  // namespace kolp
