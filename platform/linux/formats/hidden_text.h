#pragma once
// What of a word processor's body its author hid: text formatted as hidden, which the word
// processor neither shows nor prints, is no more the text than a note is.
//   - OpenDocument: text:display="none" in the text properties of a text or paragraph style
//     (of styles.xml or of the member's own automatic styles, or a style they inherit from),
//     a section with text:display="none", a hidden-paragraph field that hides its paragraph,
//     and a hidden-text field that is hidden;
//   - Office Open XML: w:vanish or w:webHidden in a run's properties, given directly or by its
//     character style, or by the style of its paragraph (as the styles in styles.xml give them,
//     a style with what it is based on).
// A paragraph hidden whole gives no line; the collector leaves out hidden text wherever it stands.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/linux/formats/xml_stream.h"

namespace kolp {

// The dialect's marks of hidden text, told element by element as a member is read: first the
// styles (styles.xml, read through the same handler), then the body's member, whose elements
// the paragraph collector hands on before it takes each start and after it takes each end.
class HiddenText : public XmlHandler {
 public:
  // True while the text now read is hidden.
  virtual bool hidden() const = 0;
  // True when the innermost paragraph open now is hidden whole.
  virtual bool paragraphHidden() const = 0;

  void text(std::string_view) override {}
  bool done() const override { return false; }
};

// Styles by family and name: whether each hides text, itself or through the style it is based
// on.
class StyleTable {
 public:
  void add(std::string_view family, std::string_view name);
  // The style added last: the style it is based on; that it hides text, or shows it.
  void setParent(std::string_view parent);
  void setHidden(bool hidden);
  // Whether the style hides text; nothing when neither it nor a style it is based on says.
  std::optional<bool> hides(std::string_view family, std::string_view name) const;

 private:
  struct Style {
    std::string parent;
    std::optional<bool> hidden;
  };
  std::map<std::string, Style, std::less<>> styles_;
  Style* last_ = nullptr;
};

class OpenDocumentHiddenText : public HiddenText {
 public:
  void start(std::string_view name, const char** attributes) override;
  void end(std::string_view name) override;
  bool hidden() const override { return !open_.empty() && open_.back().hidden; }
  bool paragraphHidden() const override;
  // Read of styles.xml, done once its common styles are had: its automatic styles and master
  // pages are those of headers and footers.
  bool done() const override { return commonStylesRead_; }

 private:
  struct Open {
    bool hidden = false;     // what it holds is hidden
    bool paragraph = false;
    bool fieldHides = false;  // a paragraph: a hidden-paragraph field in it hides it whole
  };
  StyleTable styles_;
  bool inStyle_ = false;
  bool commonStylesRead_ = false;
  std::vector<Open> open_;  // every element open in the member, the innermost last
};

class OfficeOpenXmlHiddenText : public HiddenText {
 public:
  void start(std::string_view name, const char** attributes) override;
  void end(std::string_view name) override;
  bool hidden() const override { return !open_.empty() && open_.back().hidden; }
  bool paragraphHidden() const override;

 private:
  // What an element is to the marks of hidden text.
  enum class Kind { other, paragraph, paragraphProperties, run, runProperties, style, styleRunProperties,
                    defaultRunProperties };
  struct Open {
    Kind kind = Kind::other;
    bool hidden = false;       // what it holds is hidden
    bool visibleText = false;  // a paragraph: text that is not hidden came in it
  };
  // The element open just outside the innermost one, when it is of this kind.
  Open* parentOf(Kind kind);
  Open* innermost(Kind kind);
  const Open* innermost(Kind kind) const;

  StyleTable styles_;
  bool hiddenByDefault_ = false;
  std::vector<Open> open_;
};

}  // namespace kolp
