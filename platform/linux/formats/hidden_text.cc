/*
 * Tracks, element by element, whether the text now read is hidden, for two XML dialects. Each
 * handler keeps a stack with one entry per open element; an entry starts with the hidden state
 * around it, which styles and direct marks then change. Styles go into a table first and the
 * body's elements look them up there, so one handler object has to read the styles before the
 * body. Ask whether a paragraph is hidden before handing on its end, which drops its entry.
 */
#include "platform/linux/formats/hidden_text.h"

namespace kolp {

namespace {

// Names are compared as namespace, '|' and local name; as macros, these prefixes join the literal
// after them at compile time.
#define KOLP_ODF_TEXT "urn:oasis:names:tc:opendocument:xmlns:text:1.0|"
#define KOLP_ODF_STYLE "urn:oasis:names:tc:opendocument:xmlns:style:1.0|"
#define KOLP_ODF_OFFICE "urn:oasis:names:tc:opendocument:xmlns:office:1.0|"
#define KOLP_OOXML_WORD "http://schemas.openxmlformats.org/wordprocessingml/2006/main|"

// How many styles deep a style may be based on another: more is a loop, or made to hurt.
constexpr int maxStyleChain = 32;

// The family is part of the key, so a paragraph style and a text style of the same name stay
// apart.
std::string styleKey(std::string_view family, std::string_view name) {
  std::string key(family);
  key += '|';
  key += name;
  return key;
}

// An on/off property of Office Open XML: on unless its value says off.
bool isOn(const char** attributes) {
  const std::string_view value = xmlAttribute(attributes, KOLP_OOXML_WORD "val");
  return value != "false" && value != "0" && value != "off";
}

}  // namespace

// Adding a name again clears what was known of it. The pointer kept for the setters stays good as
// styles are added, since a std::map does not move its entries.
void StyleTable::add(std::string_view family, std::string_view name) {
  last_ = &styles_[styleKey(family, name)];
  *last_ = Style{};
}

void StyleTable::setParent(std::string_view parent) {
  if (last_ != nullptr) last_->parent = parent;
}

void StyleTable::setHidden(bool hidden) {
  if (last_ != nullptr) last_->hidden = hidden;
}

// The nearest style that says anything decides, so a style that shows text ends the climb with
// false even if its parent hides. With A silent and based on B, which hides, the first step finds
// nothing in A and the second returns true. An unknown style, or a loop after 32 steps, gives
// nothing, and callers keep the state they had.
std::optional<bool> StyleTable::hides(std::string_view family, std::string_view name) const {
  for (int step = 0; step < maxStyleChain && !name.empty(); ++step) {
    auto style = styles_.find(styleKey(family, name));
    if (style == styles_.end()) return std::nullopt;
    if (style->second.hidden) return style->second.hidden;
    name = style->second.parent;
  }
  return std::nullopt;
}

void OpenDocumentHiddenText::start(std::string_view name, const char** attributes) {
  Open open{hidden(), false, false};
  if (name == KOLP_ODF_STYLE "style") {
    inStyle_ = true;
    styles_.add(xmlAttribute(attributes, KOLP_ODF_STYLE "family"), xmlAttribute(attributes, KOLP_ODF_STYLE "name"));
    styles_.setParent(xmlAttribute(attributes, KOLP_ODF_STYLE "parent-style-name"));
  } else if (name == KOLP_ODF_STYLE "text-properties" && inStyle_) {
    // Outside a style these properties are passed over; setHidden would otherwise change the style
    // added last. Other display values leave the decision to the parent style.
    const std::string_view display = xmlAttribute(attributes, KOLP_ODF_TEXT "display");
    if (display == "none" || display == "true") styles_.setHidden(display == "none");
  } else if (name == KOLP_ODF_TEXT "p" || name == KOLP_ODF_TEXT "h") {
    open.paragraph = true;
    open.hidden = styles_.hides("paragraph", xmlAttribute(attributes, KOLP_ODF_TEXT "style-name")).value_or(open.hidden);
  } else if (name == KOLP_ODF_TEXT "span" || name == KOLP_ODF_TEXT "a") {
    open.hidden = styles_.hides("text", xmlAttribute(attributes, KOLP_ODF_TEXT "style-name")).value_or(open.hidden);
  } else if (name == KOLP_ODF_TEXT "section") {
    const std::string_view display = xmlAttribute(attributes, KOLP_ODF_TEXT "display");
    if (display == "none" || display == "true") open.hidden = display == "none";
  } else if (name == KOLP_ODF_TEXT "hidden-text") {
    open.hidden = open.hidden || xmlAttribute(attributes, KOLP_ODF_TEXT "is-hidden") == "true";
  } else if (name == KOLP_ODF_TEXT "hidden-paragraph") {
    // The field marks the innermost paragraph around it, not itself, and a later field that is not
    // hidden does not undo the mark.
    for (auto it = open_.rbegin(); it != open_.rend(); ++it) {
      if (!it->paragraph) continue;
      it->fieldHides = it->fieldHides || xmlAttribute(attributes, KOLP_ODF_TEXT "is-hidden") == "true";
      break;
    }
  }
  open_.push_back(open);
}

void OpenDocumentHiddenText::end(std::string_view name) {
  if (name == KOLP_ODF_STYLE "style") inStyle_ = false;
  if (name == KOLP_ODF_OFFICE "styles") commonStylesRead_ = true;
  if (!open_.empty()) open_.pop_back();
}

// A field's mark counts only here and not in hidden(), since text of the paragraph may already
// have been read when the field comes.
bool OpenDocumentHiddenText::paragraphHidden() const {
  for (auto it = open_.rbegin(); it != open_.rend(); ++it) {
    if (it->paragraph) return it->hidden || it->fieldHides;
  }
  return false;
}

// Called before the starting element is pushed, so the top of the stack is its parent. The pointer
// is good only until the next push.
OfficeOpenXmlHiddenText::Open* OfficeOpenXmlHiddenText::parentOf(Kind kind) {
  return !open_.empty() && open_.back().kind == kind ? &open_.back() : nullptr;
}

OfficeOpenXmlHiddenText::Open* OfficeOpenXmlHiddenText::innermost(Kind kind) {
  for (auto it = open_.rbegin(); it != open_.rend(); ++it) {
    if (it->kind == kind) return &*it;
  }
  return nullptr;
}

const OfficeOpenXmlHiddenText::Open* OfficeOpenXmlHiddenText::innermost(Kind kind) const {
  for (auto it = open_.rbegin(); it != open_.rend(); ++it) {
    if (it->kind == kind) return &*it;
  }
  return nullptr;
}

// A run's own properties come first in it, its character style before the marks given
// directly; a paragraph's style comes first in its properties, which come first in it. So
// each mark, as it comes, decides for what follows in its run or paragraph.
void OfficeOpenXmlHiddenText::start(std::string_view name, const char** attributes) {
  // The default read from the styles reaches the outermost element of the next member, and from
  // there each element copies its parent's state as it starts.
  Open open{Kind::other, open_.empty() ? hiddenByDefault_ : open_.back().hidden, false};
  const std::string_view value = xmlAttribute(attributes, KOLP_OOXML_WORD "val");
  if (name == KOLP_OOXML_WORD "style") {
    open.kind = Kind::style;
    styles_.add(xmlAttribute(attributes, KOLP_OOXML_WORD "type"), xmlAttribute(attributes, KOLP_OOXML_WORD "styleId"));
  } else if (name == KOLP_OOXML_WORD "basedOn" && parentOf(Kind::style)) {
    styles_.setParent(value);
  } else if (name == KOLP_OOXML_WORD "rPr" && parentOf(Kind::style)) {
    open.kind = Kind::styleRunProperties;
  } else if (name == KOLP_OOXML_WORD "rPrDefault") {
    open.kind = Kind::defaultRunProperties;
  } else if (name == KOLP_OOXML_WORD "p") {
    open.kind = Kind::paragraph;
  } else if (name == KOLP_OOXML_WORD "pPr" && parentOf(Kind::paragraph)) {
    open.kind = Kind::paragraphProperties;
  } else if (name == KOLP_OOXML_WORD "pStyle" && parentOf(Kind::paragraphProperties)) {
    Open* paragraph = innermost(Kind::paragraph);
    // The paragraph is there, as its properties get their kind only directly inside one. Runs that
    // start later copy the new state.
    paragraph->hidden = styles_.hides("paragraph", value).value_or(paragraph->hidden);
  } else if (name == KOLP_OOXML_WORD "r") {
    open.kind = Kind::run;
  } else if (name == KOLP_OOXML_WORD "rPr" && parentOf(Kind::run)) {
    // Run properties inside paragraph properties do not get this kind, so a hidden mark there
    // hides no run.
    open.kind = Kind::runProperties;
  } else if (name == KOLP_OOXML_WORD "rStyle" && parentOf(Kind::runProperties)) {
    Open* run = innermost(Kind::run);
    run->hidden = styles_.hides("character", value).value_or(run->hidden);
  } else if (name == KOLP_OOXML_WORD "vanish" || name == KOLP_OOXML_WORD "webHidden") {
    if (parentOf(Kind::runProperties)) {
      // With a character style that hides, a vanish of "0" sets the run back to shown, and the
      // text element after it copies that.
      innermost(Kind::run)->hidden = isOn(attributes);
    } else if (parentOf(Kind::styleRunProperties)) {
      styles_.setHidden(isOn(attributes));
    } else if (innermost(Kind::defaultRunProperties) != nullptr && innermost(Kind::style) == nullptr) {
      // The mark sits in an rPr inside the defaults, not directly in them, hence the search
      // through the whole stack.
      hiddenByDefault_ = isOn(attributes);
    }
  } else if (name == KOLP_OOXML_WORD "t" && !open.hidden) {
    if (Open* paragraph = innermost(Kind::paragraph)) paragraph->visibleText = true;
  }
  open_.push_back(open);
}

void OfficeOpenXmlHiddenText::end(std::string_view) {
  if (!open_.empty()) open_.pop_back();
}

// A paragraph whose style hides it is hidden whole, unless a run in it showed text.
bool OfficeOpenXmlHiddenText::paragraphHidden() const {
  const Open* paragraph = innermost(Kind::paragraph);
  return paragraph != nullptr && paragraph->hidden && !paragraph->visibleText;
}

#undef KOLP_ODF_TEXT
#undef KOLP_ODF_STYLE
#undef KOLP_ODF_OFFICE
#undef KOLP_OOXML_WORD

}  // namespace kolp
