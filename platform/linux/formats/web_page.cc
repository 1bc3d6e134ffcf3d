#include "platform/linux/formats/web_page.h"

#include <libxml/HTMLparser.h>
#include <libxml/parser.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <string>
#include <string_view>

#include "base/text_ops.h"
#include "base/utf8_text.h"
#include "platform/linux/formats/document_limits.h"

namespace kolp {

namespace {

// What an element is to the text a browser shows. libxml2 hands the names over in lower case.
enum class Part { inline_, block, lineBreak, row, cell, leftOut, preformatted };

constexpr std::string_view blocks[] = {
    "address", "article", "aside",  "blockquote", "body",    "caption", "center", "dd",      "details",
    "dialog",  "dir",     "div",    "dl",         "dt",      "fieldset", "figcaption", "figure", "footer",
    "form",    "h1",      "h2",     "h3",         "h4",      "h5",      "h6",     "header",  "hgroup",
    "hr",      "html",    "legend", "li",         "main",    "menu",    "nav",    "ol",      "p",
    "section", "summary", "table",  "tbody",      "tfoot",   "thead",   "ul"};
// What a browser does not show: the head but its title, scripts, styles and what stands in
// for them, and templates.
constexpr std::string_view leftOut[] = {"head", "script", "style", "noscript", "template", "iframe", "object"};

Part partOf(std::string_view name) {
  if (name == "br") return Part::lineBreak;
  if (name == "tr") return Part::row;
  if (name == "td" || name == "th") return Part::cell;
  if (name == "pre" || name == "listing" || name == "xmp" || name == "plaintext") return Part::preformatted;
  if (std::find(std::begin(leftOut), std::end(leftOut), name) != std::end(leftOut)) return Part::leftOut;
  if (std::find(std::begin(blocks), std::end(blocks), name) != std::end(blocks)) return Part::block;
  return Part::inline_;
}

// libxml2 may hand on bytes it could not convert from the encoding a page names as they are:
// each that is no part of a well-formed character becomes U+FFFD, which the ASCII spelling
// makes a "?", so that the page's text is UTF-8 throughout.
std::string wellFormed(std::string_view utf8) {
  std::string made;
  while (!utf8.empty()) {
    const Utf8Character c = firstUtf8Character(utf8);
    made += c.kind == Utf8Character::Kind::valid ? utf8.substr(0, c.length) : std::string_view("\xEF\xBF\xBD");
    utf8.remove_prefix(c.length);
  }
  return made;
}

bool isHtmlSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// An element the page hides: one with the hidden attribute, or an inline style of display: none.
bool hiddenByPage(const xmlChar** attributes) {
  for (const xmlChar** a = attributes; a != nullptr && *a != nullptr; a += 2) {
    const std::string_view name = reinterpret_cast<const char*>(a[0]);
    if (name == "hidden") return true;
    if (name != "style" || a[1] == nullptr) continue;
    std::string style;
    for (const char* c = reinterpret_cast<const char*>(a[1]); *c != '\0'; ++c) {
      if (!isHtmlSpace(*c)) style += static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
    }
    if (style.find("display:none") != std::string::npos) return true;
  }
  return false;
}

// A line holds one byte more than a line keeps, which tells whether its last character is
// whole; a title as much more than a property keeps.
constexpr std::size_t titleBytesHeld = propertyBytesKept + 4;

class PageReader {
 public:
  explicit PageReader(DocumentText& text) : text_(text) {}

  void start(std::string_view name, const xmlChar** attributes) {
    if (++depth_ > maxXmlDepth) return stop();
    // The title stands in the head, which is left out.
    if (name == "title" && !titleSeen_) inTitle_ = true;
    if (leftOutDepth_ > 0 || hiddenByPage(attributes)) {
      ++leftOutDepth_;
      return;
    }
    switch (partOf(name)) {
      case Part::inline_: break;
      case Part::leftOut: leftOutDepth_ = 1; break;
      case Part::block: endBlock(); break;
      case Part::lineBreak: inRow() ? separate(" ") : endLine(); break;
      case Part::preformatted:
        endBlock();
        ++preDepth_;
        newlineDue_ = true;  // a line feed right after the tag is no line of its own
        break;
      case Part::row:
        if (rowDepth_++ == 0) endBlock();
        break;
      case Part::cell:
        if (inRow() && !line_.empty()) separate("\t");
        break;
    }
  }

  void end(std::string_view name) {
    if (depth_ > 0) --depth_;
    if (name == "title" && inTitle_) {
      inTitle_ = false;
      titleSeen_ = true;
    }
    if (leftOutDepth_ > 0) {
      --leftOutDepth_;
      return;
    }
    switch (partOf(name)) {
      case Part::block: endBlock(); break;
      case Part::preformatted:
        endBlock();
        if (preDepth_ > 0) --preDepth_;
        break;
      case Part::row:
        if (inRow() && --rowDepth_ == 0) endBlock();
        break;
      default: break;
    }
  }

  void characters(std::string_view utf8) {
    if (inTitle_) return keepTitle(utf8);
    if (leftOutDepth_ > 0) return;
    for (char c : utf8) {
      if (preDepth_ > 0 && !inRow()) {
        if (c == '\n' && newlineDue_) {
          newlineDue_ = false;
          continue;
        }
        newlineDue_ = false;
        if (c == '\n') endLine();
        else if (c != '\r') append(c);
        continue;
      }
      const bool white = isHtmlSpace(c);
      if (white && blankBefore_) continue;
      append(white ? ' ' : c);
      blankBefore_ = white;
    }
  }

  // The last line, once the page has ended.
  void finish() { endBlock(); }
  bool done() const { return text_.full(); }
  const std::string& title() const { return title_; }
  void setParser(htmlParserCtxtPtr parser) { parser_ = parser; }

 private:
  bool inRow() const { return rowDepth_ > 0; }
  void stop() {
    if (parser_ != nullptr) xmlStopParser(parser_);
  }
  // A block begins or ends: the line so far ends, unless it is empty; inside a row, the row
  // goes on, a blank between the blocks of its cells.
  void endBlock() {
    if (inRow()) {
      if (!line_.empty() && line_.back() != '\t' && line_.back() != ' ') separate(" ");
      return;
    }
    if (!line_.empty()) endLine();
  }
  void endLine() {
    // A line ends without the blank that collapsed white space left at its end.
    if (preDepth_ == 0 && !line_.empty() && line_.back() == ' ') line_.pop_back();
    text_.addLine(wellFormed(line_));
    line_.clear();
    blankBefore_ = true;
    if (text_.full()) stop();
  }
  // A separator between the parts of a row takes the place of the blank that white space
  // before it left.
  void separate(std::string_view separator) {
    if (preDepth_ == 0 && !line_.empty() && line_.back() == ' ') line_.pop_back();
    if (line_.size() < lineBytesHeld) line_.append(separator);
    blankBefore_ = true;
  }
  void append(char c) {
    if (line_.size() < lineBytesHeld) line_ += c;
    blankBefore_ = false;
  }
  void keepTitle(std::string_view utf8) {
    for (char c : utf8) {
      const bool white = isHtmlSpace(c);
      if (title_.size() >= titleBytesHeld || (white && (title_.empty() || title_.back() == ' '))) continue;
      title_ += white ? ' ' : c;
    }
  }

  DocumentText& text_;
  htmlParserCtxtPtr parser_ = nullptr;
  int depth_ = 0;
  int leftOutDepth_ = 0;
  int preDepth_ = 0;
  int rowDepth_ = 0;
  bool newlineDue_ = false;
  bool inTitle_ = false;
  bool titleSeen_ = false;
  std::string line_;
  bool blankBefore_ = true;
  std::string title_;
};

PageReader& readerOf(void* context) { return *static_cast<PageReader*>(context); }

void onStart(void* context, const xmlChar* name, const xmlChar** attributes) {
  readerOf(context).start(reinterpret_cast<const char*>(name), attributes);
}
void onEnd(void* context, const xmlChar* name) { readerOf(context).end(reinterpret_cast<const char*>(name)); }
void onCharacters(void* context, const xmlChar* text, int length) {
  readerOf(context).characters(std::string_view(reinterpret_cast<const char*>(text), static_cast<std::size_t>(length)));
}
// A broken page is read as far as the parser takes it; its complaints go nowhere.
void ignoreError(void*, xmlErrorPtr) {}
void ignoreMessage(void*, const char*, ...) {}

bool beginsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() &&
         std::equal(prefix.begin(), prefix.end(), text.begin(),
                    [](char p, char c) { return p == std::tolower(static_cast<unsigned char>(c)); });
}

}  // namespace

bool isWebPageStart(std::span<const std::uint8_t> start) {
  std::string_view text(reinterpret_cast<const char*>(start.data()), start.size());
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  while (!text.empty() && isHtmlSpace(text.front())) text.remove_prefix(1);
  for (std::string_view tag : {std::string_view("<!doctype html"), std::string_view("<html")}) {
    // The tag's name is whole: a blank, the tag's end or, at the end of what is looked at, more.
    if (beginsWithNoCase(text, tag) &&
        (text.size() == tag.size() || isHtmlSpace(text[tag.size()]) || text[tag.size()] == '>')) {
      return true;
    }
  }
  return false;
}

bool readWebPage(DocumentBytes& bytes, DocumentText& text) {
  static const bool initialised = (xmlInitParser(), true);
  (void)initialised;
  xmlSetGenericErrorFunc(nullptr, ignoreMessage);
  PageReader reader(text);
  htmlSAXHandler sax{};
  sax.startElement = onStart;
  sax.endElement = onEnd;
  sax.characters = onCharacters;
  sax.ignorableWhitespace = onCharacters;
  sax.initialized = XML_SAX2_MAGIC;
  sax.serror = ignoreError;
  // A page that names no encoding is read as UTF-8, as browsers find today's pages to be; the
  // parser takes an encoding the page names instead, and falls back to Latin-1 at the first
  // bytes that are no UTF-8.
  htmlParserCtxtPtr parser = htmlCreatePushParserCtxt(&sax, &reader, nullptr, 0, nullptr, XML_CHAR_ENCODING_UTF8);
  if (parser == nullptr) return false;
  htmlCtxtUseOptions(parser, HTML_PARSE_NONET | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING);
  reader.setParser(parser);
  std::array<std::uint8_t, 16384> piece;
  for (std::uint64_t at = 0; !reader.done();) {
    std::optional<std::size_t> got = bytes.readAt(at, piece);
    const std::size_t count = got ? *got : 0;
    at += count;
    const bool last = count == 0;
    // The parser goes on over what it finds wrong, as a browser does; it ends at the end of
    // the page, or where the reader stopped it.
    htmlParseChunk(parser, reinterpret_cast<const char*>(piece.data()), static_cast<int>(count), last);
    if (last || parser->disableSAX != 0) break;
  }
  reader.finish();
  std::string title = wellFormed(reader.title());
  if (title.ends_with(' ')) title.pop_back();
  text.setTitle(title);
  htmlFreeParserCtxt(parser);
  return true;
}

}  // namespace kolp
