/*
 * Reads an RTF file byte by byte and gathers its body text into lines, with the title and subject
 * from its info group. The run loop sends braces, control words and plain bytes to their handlers,
 * which share a stack of groups: the innermost group says where text goes, whether it is kept and
 * in which code page. 8-bit text waits in a run, which has to be converted before the group, its
 * code page or its destination changes. Reading stops when the document's group closes, the text
 * is full or the input ends.
 */
#include "platform/linux/formats/rtf_document.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/linux/formats/document_limits.h"
#include "platform/linux/formats/file_path.h"

namespace kolp {

namespace {

// The bytes of the file one after another, read in pieces.
class Input {
 public:
  explicit Input(DocumentBytes& bytes) : bytes_(bytes) {}
  // The next byte, or -1 at the end.
  int peek() { return at_ < end_ || fill() ? buffer_[at_] : -1; }
  int take() {
    const int c = peek();
    if (c >= 0) ++at_;
    return c;
  }
  // Passes over `count` bytes unread.
  void skip(std::uint64_t count) {
    // What the buffer still holds is passed over there, and the rest by moving the file offset.
    // With 100 bytes left and a count of 1000, at_ moves by 100 to end_ and offset_ by 900, so the
    // next peek fills the buffer from the right place.
    const std::uint64_t buffered = std::min<std::uint64_t>(count, end_ - at_);
    at_ += buffered;
    offset_ += count - buffered;
  }

 private:
  bool fill() {
    std::optional<std::size_t> got = bytes_.readAt(offset_, buffer_);
    // A failed read looks like the end of the file to the callers, so the text gathered up to
    // there is still kept.
    if (!got || *got == 0) return false;
    offset_ += *got;
    at_ = 0;
    end_ = *got;
    return true;
  }
  DocumentBytes& bytes_;
  std::array<std::uint8_t, 64u << 10> buffer_;
  std::size_t at_ = 0;
  std::size_t end_ = 0;
  std::uint64_t offset_ = 0;  // of the byte after the buffer's
};

// Where the text of a group goes.
enum class Destination : std::uint8_t { body, skipped, fontTable, info, title, subject };

// The state that RTF scopes by braces: an opening brace pushes a copy of the parent's, a closing
// one drops it, so a change of font or destination ends with its group. Anything that must outlive
// a group belongs in Parser.
struct Group {
  Destination destination = Destination::body;
  int font = -1;
  int codePage = 1252;   // of the font's 8-bit text
  int unicodeSkip = 1;   // \ucN: the characters that stand in for each \uN
  bool hidden = false;   // \v
  bool deleted = false;  // \deleted: what a tracked change took out
  bool inTable = false;  // \intbl
};

// What a control word does, so that several may share one action: par, line, sect and page all end
// a paragraph. A new action needs its case in Parser::apply.
enum class Word : std::uint8_t {
  skip, fontTable, info, title, subject,                       // destinations
  font, defaultFont, characterSet, fontCodePage, ansiCodePage, documentCodePage,
  unicode, unicodeSkip, binary, hidden, deleted, plain, inTable, paragraphDefaults,
  paragraph, tab, cell, row, character,
};

struct Keyword {
  std::string_view name;
  Word word;
  char32_t value = 0;  // the character, or the document's code page
};

// Sorted by name.
constexpr Keyword keywords[] = {
    {"annotation", Word::skip},      {"ansi", Word::documentCodePage, 1252},
    {"ansicpg", Word::ansiCodePage}, {"atnauthor", Word::skip},
    {"atnid", Word::skip},           {"bin", Word::binary},
    {"bullet", Word::character, 0x2022},
    {"cell", Word::cell},            {"colortbl", Word::skip},
    {"cpg", Word::fontCodePage},     {"deff", Word::defaultFont},
    {"deleted", Word::deleted},      {"do", Word::skip},
    {"emdash", Word::character, 0x2014},
    {"emspace", Word::character, ' '},
    {"endash", Word::character, 0x2013},
    {"enspace", Word::character, ' '},
    {"f", Word::font},               {"fcharset", Word::characterSet},
    {"fldinst", Word::skip},         {"fonttbl", Word::fontTable},
    {"footer", Word::skip},          {"footerf", Word::skip},
    {"footerl", Word::skip},         {"footerr", Word::skip},
    {"footnote", Word::skip},        {"ftncn", Word::skip},
    {"ftnsep", Word::skip},          {"ftnsepc", Word::skip},
    {"header", Word::skip},          {"headerf", Word::skip},
    {"headerl", Word::skip},         {"headerr", Word::skip},
    {"info", Word::info},            {"intbl", Word::inTable},
    {"ldblquote", Word::character, 0x201C},
    {"line", Word::paragraph},       {"listoverridetable", Word::skip},
    {"listtable", Word::skip},       {"listtext", Word::skip},
    {"lquote", Word::character, 0x2018},
    {"mac", Word::documentCodePage, 10000},
    {"nestcell", Word::cell},        {"nonshppict", Word::skip},
    {"object", Word::skip},          {"page", Word::paragraph},
    {"par", Word::paragraph},        {"pard", Word::paragraphDefaults},
    {"pc", Word::documentCodePage, 437},
    {"pca", Word::documentCodePage, 850},
    {"pict", Word::skip},            {"plain", Word::plain},
    {"pn", Word::skip},              {"pntext", Word::skip},
    {"qmspace", Word::character, ' '},
    {"rdblquote", Word::character, 0x201D},
    {"revtbl", Word::skip},          {"row", Word::row},
    {"rquote", Word::character, 0x2019},
    {"rxe", Word::skip},             {"sect", Word::paragraph},
    {"shp", Word::skip},             {"shprslt", Word::skip},
    {"stylesheet", Word::skip},      {"subject", Word::subject},
    {"tab", Word::tab},              {"tc", Word::skip},
    {"template", Word::skip},        {"title", Word::title},
    {"txe", Word::skip},             {"u", Word::unicode},
    {"uc", Word::unicodeSkip},       {"v", Word::hidden},
    {"xe", Word::skip},
};

// The binary search in keywordNamed needs this order, so a keyword put in the wrong place stops
// the build instead of going unfound.
static_assert(std::is_sorted(std::begin(keywords), std::end(keywords),
                             [](const Keyword& a, const Keyword& b) { return a.name < b.name; }));

// Null for a word that is not in the table: control then drops the word itself, but the group's
// text goes on as before. The match is by case, so "PAR" is not "par".
const Keyword* keywordNamed(std::string_view name) {
  const Keyword* found = std::lower_bound(std::begin(keywords), std::end(keywords), name,
                                          [](const Keyword& k, std::string_view n) { return k.name < n; });
  return found != std::end(keywords) && found->name == name ? found : nullptr;
}

bool isLetter(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(int c) { return c >= '0' && c <= '9'; }
int hexValue(int c) {
  if (isDigit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Expects no surrogates, which unicode joins or drops beforehand. U+2014 takes the three-byte
// branch and gives E2 80 94.
void appendUtf8(char32_t c, std::string& utf8) {
  if (c < 0x80) {
    utf8 += static_cast<char>(c);
  } else if (c < 0x800) {
    utf8 += static_cast<char>(0xC0 | (c >> 6));
    utf8 += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    utf8 += static_cast<char>(0xE0 | (c >> 12));
    utf8 += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    utf8 += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    utf8 += static_cast<char>(0xF0 | (c >> 18));
    utf8 += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    utf8 += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    utf8 += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// One document's read: the groups open, the fonts, the line being made.
class Parser {
 public:
  Parser(DocumentBytes& bytes, DocumentText& text, CodePages& codePages)
      : input_(bytes), text_(text), codePages_(codePages), groups_(1) {}

  void run() {
    while (!done_) {
      const int c = input_.take();
      if (c < 0) break;
      if (c == '{') openGroup();
      else if (c == '}') closeGroup();
      else if (c == '\\') control();
      else if (c != '\r' && c != '\n') addByte(static_cast<unsigned char>(c));
    }
    // A file cut off before its last closing brace still gives the line it was in.
    flushRun();
    if (!line_.empty()) endLine();
  }

 private:
  Group& group() { return groups_.back(); }
  bool inBody() { return group().destination == Destination::body && overflow_ == 0; }
  bool inProperty() {
    return (group().destination == Destination::title || group().destination == Destination::subject) && overflow_ == 0;
  }
  // Hidden and deleted marks hold back body text but not a title or subject. Text of the font
  // table, of skipped groups and of info itself is in neither destination and is dropped.
  bool keepsText() { return (inBody() && !group().hidden && !group().deleted) || inProperty(); }

  // The text being made, and how much of it is kept.
  std::string& out() { return inBody() ? line_ : property_; }
  std::size_t room() { return inBody() ? lineBytesHeld : propertyBytesKept; }

  // The first byte of the file opens the document's group; the group that closes it ends it.
  void openGroup() {
    flushRun();
    skip_ = 0;
    // Groups nested too deep are only counted, so that their closing braces still pair up; their
    // text is left out, as inBody and inProperty both want overflow_ at 0.
    if (overflow_ > 0 || groups_.size() > static_cast<std::size_t>(maxRtfDepth)) ++overflow_;
    else groups_.push_back(group());
  }

  void closeGroup() {
    // Must come before the pop, as the run is converted with the code page and destination of the
    // group that held it.
    flushRun();
    skip_ = 0;
    if (overflow_ > 0) {
      --overflow_;
      return;
    }
    // The document's group closes: nothing after it is read.
    if (groups_.size() <= 2) {
      done_ = true;
      return;
    }
    const Destination closed = group().destination;
    groups_.pop_back();
    // A group nested in a title or a font table inherits its destination, so closing it finishes
    // nothing. Only the group whose parent has another destination ends the property or the table.
    if (closed == group().destination) return;
    if (closed == Destination::subject || closed == Destination::title) keepProperty(closed);
    // The fonts are known now, the document's default font among them.
    if (closed == Destination::fontTable) group().codePage = codePageOfFont(group().font);
  }

  // The first \subject and the first \title count.
  void keepProperty(Destination property) {
    if (property == Destination::subject && !subjectSeen_) {
      text_.setSubject(property_);
      subjectSeen_ = true;
    }
    if (property == Destination::title && !titleSeen_) {
      // A title that is a file path is not kept, yet it counts as the first, so a later \title
      // does not replace it.
      if (!isFilePath(property_)) text_.setTitle(property_);
      titleSeen_ = true;
    }
    property_.clear();
  }

  void control() {
    const int c = input_.peek();
    if (c < 0) return;
    if (!isLetter(c)) {
      input_.take();
      symbol(c);
      return;
    }
    std::array<char, 32> letters{};
    std::size_t length = 0;
    while (isLetter(input_.peek())) {
      const int letter = input_.take();
      // Letters beyond 32 are read but not stored; no keyword is that long, so a cut name matches
      // none.
      if (length < letters.size()) letters[length++] = static_cast<char>(letter);
    }
    const bool negative = input_.peek() == '-';
    if (negative) input_.take();
    bool hasParameter = false;
    int parameter = 0;
    while (isDigit(input_.peek())) {
      const int digit = input_.take() - '0';
      // Further digits are dropped once nine are held: the largest value that still grows is
      // 99999999, which gives at most 999999999 and fits an int.
      if (parameter < 100000000) parameter = parameter * 10 + digit;
      hasParameter = true;
    }
    if (negative) parameter = -parameter;
    // One blank after a control word is part of it; a second one is text.
    if (input_.peek() == ' ') input_.take();
    flushRun();
    const Keyword* keyword = keywordNamed(std::string_view(letters.data(), length));
    if (keyword != nullptr && keyword->word == Word::binary) {
      input_.skip(static_cast<std::uint64_t>(std::max(parameter, 0)));
    } else if (skip_ > 0) {
      --skip_;
    } else if (keyword != nullptr && overflow_ == 0 && group().destination != Destination::skipped) {
      // A switch without a number is on: \v hides text, \v0 shows it again.
      apply(*keyword, hasParameter ? parameter : 1);
    }
  }

  void symbol(int c) {
    if (c == '\'') {
      int value = 0;
      // The byte goes through addByte like plain text, so two escapes in a row can make one
      // character of a double-byte code page.
      for (int digits = 0; digits < 2 && hexValue(input_.peek()) >= 0; ++digits) {
        value = value * 16 + hexValue(input_.take());
      }
      addByte(static_cast<unsigned char>(value));
    } else if (c == '\\' || c == '{' || c == '}') {
      addByte(static_cast<unsigned char>(c));
    } else {
      flushRun();
      if (skip_ > 0) {
        --skip_;
      } else if (c == '*') {
        // Marks a destination that a reader may ignore. All of them are ignored here, even those
        // in the table, since control applies no keyword in a skipped group.
        if (overflow_ == 0) group().destination = Destination::skipped;
      } else if (c == '~') {
        addCharacter(0xA0);
      } else if (c == '_') {
        addCharacter('-');
      } else if (c == '\r' || c == '\n') {
        endParagraph();
      }
    }
  }

  void apply(const Keyword& keyword, int parameter) {
    Group& g = group();
    switch (keyword.word) {
      case Word::skip: g.destination = Destination::skipped; break;
      case Word::fontTable: g.destination = Destination::fontTable; break;
      case Word::info: g.destination = Destination::info; break;
      case Word::title:
        // Counts only directly inside info; elsewhere the word changes nothing.
        if (g.destination == Destination::info) g.destination = Destination::title;
        break;
      case Word::subject:
        if (g.destination == Destination::info) g.destination = Destination::subject;
        break;
      case Word::font:
        if (g.destination == Destination::fontTable) {
          defining_ = parameter;
          // Past the limit a new font gets no entry, so its character set is ignored and its text
          // is read in the document's code page.
          if (fonts_.size() < static_cast<std::size_t>(maxRtfFonts)) fonts_.emplace(parameter, 0);
        } else {
          g.font = parameter;
          g.codePage = codePageOfFont(parameter);
        }
        break;
      case Word::characterSet:
      case Word::fontCodePage:
        if (g.destination == Destination::fontTable) {
          auto font = fonts_.find(defining_);
          if (font != fonts_.end()) {
            font->second = keyword.word == Word::fontCodePage ? parameter : codePageOfCharacterSet(parameter);
          }
        }
        break;
      case Word::defaultFont:
        defaultFont_ = parameter;
        // Often comes before the font table, when the font's code page is still unknown;
        // closeGroup looks it up again once the table closes.
        g.font = parameter;
        g.codePage = codePageOfFont(parameter);
        break;
      case Word::ansiCodePage:
      case Word::documentCodePage:
        // The last such word wins: \ansi\ansicpg1251 sets 1252 and then 1251.
        documentCodePage_ = keyword.word == Word::ansiCodePage ? parameter : static_cast<int>(keyword.value);
        if (documentCodePage_ <= 0) documentCodePage_ = 1252;
        g.codePage = codePageOfFont(g.font);
        break;
      case Word::unicode: unicode(parameter); break;
      case Word::unicodeSkip: g.unicodeSkip = std::max(parameter, 0); break;
      case Word::hidden: g.hidden = parameter != 0; break;
      case Word::deleted: g.deleted = parameter != 0; break;
      case Word::plain:
        g.hidden = false;
        g.deleted = false;
        g.font = defaultFont_;
        g.codePage = codePageOfFont(defaultFont_);
        break;
      case Word::inTable: g.inTable = true; break;
      case Word::paragraphDefaults: g.inTable = false; break;
      case Word::paragraph: endParagraph(); break;
      case Word::tab: addCharacter('\t'); break;
      case Word::cell: cell(); break;
      case Word::row: row(); break;
      case Word::character: addCharacter(keyword.value); break;
      case Word::binary: break;
    }
  }

  int codePageOfFont(int font) {
    auto found = fonts_.find(font);
    return found != fonts_.end() && found->second > 0 ? found->second : documentCodePage_;
  }

  // \uN: N is a 16-bit unit, negative beyond 32767; a high surrogate waits for its low one.
  void unicode(int unit) {
    char32_t c = static_cast<char32_t>(unit < 0 ? unit + 65536 : unit);
    const char32_t high = highSurrogate_;
    skip_ = group().unicodeSkip;
    if (unit < -32768 || c > 0x10FFFF) return;
    if (c >= 0xD800 && c < 0xDC00) {
      highSurrogate_ = c;
      return;
    }
    if (c >= 0xDC00 && c < 0xE000) {
      if (high == 0) return;
      c = 0x10000 + ((high - 0xD800) << 10) + (c - 0xDC00);
    }
    addCharacter(c);
  }

  // A byte of 8-bit text in the group's code page; it waits in the run with the bytes after
  // it, as a character may take two.
  void addByte(unsigned char c) {
    if (skip_ > 0) {
      --skip_;
      return;
    }
    if (!keepsText()) return;
    highSurrogate_ = 0;
    // The run loop drops bare line ends, so one that gets here was written as an escape, such as
    // \'0a, and ends the paragraph.
    if (c < 0x20) {
      flushRun();
      if (c == '\t') addCharacter('\t');
      else if (c == '\r' || c == '\n') endParagraph();
      return;
    }
    beginText();
    if (out().size() + run_.size() < room()) run_ += static_cast<char>(c);
  }

  void flushRun() {
    if (run_.empty()) return;
    // Properties are converted in the document's code page, whatever font their group has.
    codePages_.appendUtf8(inBody() ? group().codePage : documentCodePage_, run_, out());
    run_.clear();
  }

  // A character of Unicode; a line end ends the paragraph, other control characters are no
  // text, and a tab in a property is a blank.
  void addCharacter(char32_t c) {
    if (!keepsText()) return;
    highSurrogate_ = 0;
    if (c == '\r' || c == '\n') return endParagraph();
    if (c < 0x20 && c != '\t') return;
    if (c == '\t' && inProperty()) c = ' ';
    beginText();
    if (out().size() < room()) appendUtf8(c, out());
  }

  // The tabs of the cells before, or the blank between two paragraphs of a cell.
  void beginText() {
    if (!inBody()) return;
    // Tabs are written when the next text comes, not at \cell. "a\cell b\cell\row" gives "a", a
    // tab and "b", with no tab after the last cell, while an empty cell between two others still
    // leaves its own tab.
    if (cellTabs_ > 0) line_.append(cellTabs_, '\t');
    else if (cellBlank_ && !line_.empty()) line_ += ' ';
    cellTabs_ = 0;
    cellBlank_ = false;
  }

  void endParagraph() {
    if (!keepsText()) return;
    if (inProperty()) return addCharacter(' ');
    // Inside a table a paragraph end only notes that a blank is due, as the whole row becomes one
    // line.
    if (group().inTable) cellBlank_ = true;
    else endLine();
  }

  void cell() {
    // Tests inBody and not keepsText, so a cell whose text is hidden still counts as a column.
    if (!inBody()) return;
    cellBlank_ = false;
    if (cellTabs_ < 64) ++cellTabs_;
  }

  void row() {
    if (inBody()) endLine();
  }

  void endLine() {
    text_.addLine(line_);
    line_.clear();
    cellTabs_ = 0;
    cellBlank_ = false;
    // Only the run loop looks at done_, so the step under way finishes first.
    if (text_.full()) done_ = true;
  }

  Input input_;
  DocumentText& text_;
  CodePages& codePages_;
  std::vector<Group> groups_;  // the first stands outside the document's group
  int overflow_ = 0;           // groups open beyond the deepest kept
  bool done_ = false;
  int skip_ = 0;               // characters still to leave out after a \uN
  char32_t highSurrogate_ = 0;
  std::map<int, int> fonts_;   // font number -> its code page, 0 for the document's
  int defining_ = -1;          // the font the font table defines
  int defaultFont_ = -1;
  int documentCodePage_ = 1252;
  std::string run_;            // 8-bit text not yet converted
  std::string line_;
  int cellTabs_ = 0;
  bool cellBlank_ = false;
  std::string property_;
  bool subjectSeen_ = false;
  bool titleSeen_ = false;
};

}  // namespace

// Each call makes its own Parser, so fonts, groups and code page settings do not carry over from
// one document to the next.
void RtfParser::read(DocumentBytes& bytes, DocumentText& text) {
  Parser parser(bytes, text, codePages_);
  parser.run();
}

}  // namespace kolp
