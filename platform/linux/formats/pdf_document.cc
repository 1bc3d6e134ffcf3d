#include "platform/linux/formats/pdf_document.h"

#include <poppler-document.h>
#include <poppler-global.h>
#include <poppler-page.h>

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/text_ops.h"

#include "platform/linux/formats/document_limits.h"
#include "platform/linux/formats/property_collector.h"
#include "platform/linux/formats/xml_stream.h"

namespace kolp {

namespace {

// poppler's complaints about a broken file would otherwise go to the terminal.
void ignorePopplerMessage(const std::string&, void*) {}

std::string utf8Of(const poppler::ustring& text) {
  poppler::byte_array utf8 = text.to_utf8();
  return std::string(utf8.begin(), utf8.end());
}

// What PDFDocEncoding gives the bytes where it differs from Latin-1: 0x18 to 0x1F, then 0x7F
// to 0xA0 (0 where it gives nothing).
constexpr char16_t pdfDocLow[] = {0x02D8, 0x02C7, 0x02C6, 0x02D9, 0x02DD, 0x02DB, 0x02DA, 0x02DC};
constexpr char16_t pdfDocHigh[] = {
    0,      0x2022, 0x2020, 0x2021, 0x2026, 0x2014, 0x2013, 0x0192, 0x2044, 0x2039, 0x203A,
    0x2212, 0x2030, 0x201E, 0x201C, 0x201D, 0x2018, 0x2019, 0x201A, 0x2122, 0xFB01, 0xFB02,
    0x0141, 0x0152, 0x0160, 0x0178, 0x017D, 0x0131, 0x0142, 0x0153, 0x0161, 0x017E, 0,      0x20AC};

bool isPdfDocOwnByte(char16_t unit) { return (unit >= 0x18 && unit <= 0x1F) || (unit >= 0x7F && unit <= 0x9F); }

// A document information string as the PDF reference reads it: UTF-16 after its byte-order
// mark, else PDFDocEncoding. poppler hands it over decoded, a UTF-16 string as its units and
// any other byte for byte, so a unit above 0xFF tells a UTF-16 string, which stays as it is.
// A byte that only PDFDocEncoding makes a character (0x18 to 0x1F, 0x7F to 0x9F: controls in
// UTF-16) tells a string of bytes, which is decoded whole, 0xA0 as the euro sign. Without
// either, the bytes read as Latin-1 reads them, which PDFDocEncoding does too, but for 0xA0:
// a no-break space in UTF-16 (LibreOffice writes every string so), the euro sign in
// PDFDocEncoding; the no-break space is kept, so a string that could be either loses a
// euro sign at worst and never gains one.
std::string infoText(const poppler::ustring& text) {
  const bool unicode = std::any_of(text.begin(), text.end(), [](auto unit) { return unit > 0xFF; });
  if (unicode || std::none_of(text.begin(), text.end(), [](auto unit) { return isPdfDocOwnByte(unit); })) {
    return utf8Of(text);
  }
  poppler::ustring decoded;
  for (auto unit : text) {
    char16_t c = unit;
    if (unit >= 0x18 && unit <= 0x1F) c = pdfDocLow[unit - 0x18];
    if (unit >= 0x7F && unit <= 0xA0) c = pdfDocHigh[unit - 0x7F];
    if (c != 0) decoded.push_back(c);
  }
  return utf8Of(decoded);
}

void readProperties(const poppler::document& pdf, DocumentText& text) {
  std::string subject = infoText(pdf.get_subject());
  std::string title = infoText(pdf.get_title());
  if (subject.empty() || title.empty()) {
    PropertyCollector xmp("http://purl.org/dc/elements/1.1/|description", "http://purl.org/dc/elements/1.1/|title");
    parseXml(utf8Of(pdf.metadata()), xmp);
    if (subject.empty()) subject = xmp.subject();
    if (title.empty()) title = xmp.title();
  }
  text.setSubject(subject);
  text.setTitle(title);
}

// A word poppler found on a page, placed as it reads: `left` to `right` along its line, `top`
// to `bottom` across it, in the page's points turned so that a word set at a quarter turn
// reads as the others do.
struct PlacedWord {
  int rotation = 0;
  double left = 0;
  double right = 0;
  double top = 0;
  double bottom = 0;
  double characterWidth = 0;  // its width over its characters
  poppler::ustring text;
};

PlacedWord placed(const poppler::text_box& box) {
  const poppler::rectf r = box.bbox();
  PlacedWord word;
  word.rotation = box.rotation() & 3;
  switch (word.rotation) {
    case 0: word.left = r.left(), word.right = r.right(), word.top = r.top(), word.bottom = r.bottom(); break;
    case 1: word.left = r.top(), word.right = r.bottom(), word.top = -r.right(), word.bottom = -r.left(); break;
    case 2: word.left = -r.right(), word.right = -r.left(), word.top = -r.bottom(), word.bottom = -r.top(); break;
    default: word.left = -r.bottom(), word.right = -r.top(), word.top = r.left(), word.bottom = r.right(); break;
  }
  word.text = box.text();
  word.characterWidth = (word.right - word.left) / static_cast<double>(std::max<std::size_t>(word.text.size(), 1));
  return word;
}

// Words are on one line when they share most of the height of the shorter: a superscript or a
// larger word stays on its line, a ruby reading over a word does not.
bool onOneLine(const PlacedWord& line, const PlacedWord& word) {
  const double shared = std::min(line.bottom, word.bottom) - std::max(line.top, word.top);
  return line.rotation == word.rotation && shared >= 0.5 * std::min(line.bottom - line.top, word.bottom - word.top);
}

// A gap between two words is a blank when it is wider than a third of the narrower one's
// average character: poppler's own word breaks split a word whose letters a kerning sets
// apart (pdflatex's bitmap fonts give a bold "Sub" and "ject:" 0.15 of a character apart),
// while the blank between words is half a character or more on every page of the tests.
constexpr double blankGap = 0.3;

// The line's text, made UTF-8 once (poppler converts each string through a conversion of its
// own), no longer than a line keeps.
std::string lineText(std::vector<PlacedWord>& words) {
  std::stable_sort(words.begin(), words.end(), [](const PlacedWord& a, const PlacedWord& b) { return a.left < b.left; });
  poppler::ustring line;
  for (std::size_t i = 0; i < words.size() && line.size() <= static_cast<std::size_t>(maxLineLength); ++i) {
    if (i > 0 && words[i].left - words[i - 1].right > blankGap * std::min(words[i - 1].characterWidth, words[i].characterWidth)) {
      line.push_back(u' ');
    }
    line += words[i].text;
  }
  return utf8Of(line);
}

// A page's lines as a reader sees them: the words on one line, whichever of poppler's blocks
// they fell in (a subject set off by a wide tab stop, the cells of a table row), left to
// right, and the lines from the top of the page down.
std::vector<std::string> pageLines(const poppler::page& page) {
  std::vector<PlacedWord> words;
  for (const poppler::text_box& box : page.text_list()) words.push_back(placed(box));
  std::stable_sort(words.begin(), words.end(), [](const PlacedWord& a, const PlacedWord& b) {
    return a.rotation != b.rotation ? a.rotation < b.rotation : a.top < b.top;
  });
  // Each line is known by its first word, the highest; a word is looked for only among the
  // lines that reach down to it.
  std::vector<PlacedWord> firsts;
  std::vector<std::vector<PlacedWord>> lines;
  double tallest = 0;
  for (PlacedWord& word : words) {
    std::size_t found = lines.size();
    for (std::size_t j = lines.size(); j-- > 0;) {
      if (firsts[j].rotation != word.rotation || firsts[j].top + tallest < word.top) break;
      if (onOneLine(firsts[j], word)) {
        found = j;
        break;
      }
    }
    tallest = std::max(tallest, word.bottom - word.top);
    if (found == lines.size()) {
      firsts.push_back(word);
      lines.emplace_back();
    }
    lines[found].push_back(std::move(word));
  }
  std::vector<std::string> texts;
  for (std::vector<PlacedWord>& line : lines) texts.push_back(lineText(line));
  return texts;
}

void readPages(const poppler::document& pdf, DocumentText& text) {
  const int pages = std::min(pdf.pages(), maxPdfPages);
  for (int i = 0; i < pages && !text.full(); ++i) {
    std::unique_ptr<poppler::page> page(pdf.create_page(i));
    if (!page) continue;
    for (const std::string& line : pageLines(*page)) text.addLine(line);
  }
}

}  // namespace

// A PDF open in poppler, with the bytes it is read from, which poppler does not copy.
struct PdfParser::Open {
  std::string file;
  std::unique_ptr<poppler::document> pdf;
};

PdfParser::PdfParser() = default;
PdfParser::~PdfParser() = default;

void PdfParser::setUpTables() {
  if (last_) return;
  static constexpr std::string_view empty =
      "%PDF-1.4\n1 0 obj <</Type /Catalog /Pages 2 0 R>> endobj\n"
      "2 0 obj <</Type /Pages /Kids [] /Count 0>> endobj\n"
      "trailer <</Size 3 /Root 1 0 R>>\n%%EOF\n";
  auto open = std::make_unique<Open>();
  open->file = empty;
  poppler::set_debug_error_function(ignorePopplerMessage, nullptr);
  open->pdf.reset(poppler::document::load_from_raw_data(open->file.data(), static_cast<int>(open->file.size())));
  if (open->pdf) last_ = std::move(open);
}

bool PdfParser::read(DocumentBytes& bytes, DocumentText& text) {
  const std::uint64_t size = bytes.size();
  if (size > maxDocumentFileBytes) return true;
  auto open = std::make_unique<Open>();
  open->file.resize(static_cast<std::size_t>(size));
  std::optional<std::size_t> got =
      bytes.readAt(0, std::span(reinterpret_cast<std::uint8_t*>(open->file.data()), open->file.size()));
  if (!got) return false;
  open->file.resize(*got);
  poppler::set_debug_error_function(ignorePopplerMessage, nullptr);
  open->pdf.reset(poppler::document::load_from_raw_data(open->file.data(), static_cast<int>(open->file.size())));
  if (!open->pdf) return false;
  // The one read before is let go only now that this one is open.
  last_ = std::move(open);
  const poppler::document& pdf = *last_->pdf;
  if (pdf.is_locked()) return true;
  readProperties(pdf, text);
  readPages(pdf, text);
  return true;
}

}  // namespace kolp
