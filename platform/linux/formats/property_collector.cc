/*
 * Turns a stream of XML events into two property values. start() opens a property at a wanted
 * element, text() fills two bounded buffers while it is open, and end() picks one of them when
 * that same element closes, which depth_ tells from the elements nested inside it.
 */
#include "platform/linux/formats/property_collector.h"

#include "platform/linux/formats/document_limits.h"

namespace kolp {

namespace {

constexpr std::string_view rdfItem = "http://www.w3.org/1999/02/22-rdf-syntax-ns#|li";

// Takes only what still fits: with 1,000 bytes held and 1,024 allowed, 24 more are added.
void keep(std::string& value, std::string_view utf8) {
  if (value.size() < propertyBytesKept) value.append(utf8.substr(0, propertyBytesKept - value.size()));
}

}  // namespace

void PropertyCollector::start(std::string_view name, const char**) {
  if (inside_ != nullptr) {
    ++depth_;
    // A second item finds items_ at 1 and turns the flag off, so later alternatives add nothing.
    if (name == rdfItem) inFirstItem_ = items_++ == 0;
    return;
  }
  Property* property = name == subjectElement_ ? &subject_ : name == titleElement_ ? &title_ : nullptr;
  // The first element of each property counts.
  if (property == nullptr || property->seen) return;
  inside_ = property;
  depth_ = 0;
  items_ = 0;
  direct_.clear();
  firstItem_.clear();
}

void PropertyCollector::end(std::string_view name) {
  if (inside_ == nullptr) return;
  if (depth_ > 0) {
    --depth_;
    if (name == rdfItem) inFirstItem_ = false;
    return;
  }
  // With items, the white space around them is only layout.
  inside_->value = utf8Prefix(items_ > 0 ? firstItem_ : direct_, propertyBytesKept);
  inside_->seen = true;
  inside_ = nullptr;
}

void PropertyCollector::text(std::string_view utf8) {
  if (inside_ == nullptr) return;
  if (depth_ == 0) keep(direct_, utf8);
  if (inFirstItem_) keep(firstItem_, utf8);
}

}  // namespace kolp
