#include "platform/linux/formats/pdf_document.h"

#include <poppler-document.h>
#include <poppler-global.h>
#include <poppler-page.h>

#include <memory>
#include <string>
#include <string_view>

#include "platform/linux/formats/document_limits.h"
#include "platform/linux/formats/property_reader.h"
#include "platform/linux/formats/xml_stream.h"

namespace kolp {

namespace {

// poppler's complaints about a broken file would otherwise go to the terminal.
void ignorePopplerMessage(const std::string&, void*) {}

std::string utf8Of(const poppler::ustring& text) {
  poppler::byte_array utf8 = text.to_utf8();
  return std::string(utf8.begin(), utf8.end());
}

void readProperties(const poppler::document& pdf, DocumentText& text) {
  std::string subject = utf8Of(pdf.get_subject());
  std::string title = utf8Of(pdf.get_title());
  if (subject.empty() || title.empty()) {
    PropertyReader xmp("http://purl.org/dc/elements/1.1/|description", "http://purl.org/dc/elements/1.1/|title");
    parseXml(utf8Of(pdf.metadata()), xmp);
    if (subject.empty()) subject = xmp.subject();
    if (title.empty()) title = xmp.title();
  }
  text.setSubject(subject);
  text.setTitle(title);
}

// A page's text, as poppler gives it, ends with line ends and a form feed: they end its last
// line and begin no other. An empty line between two blocks of a page stays a line.
void readPages(const poppler::document& pdf, DocumentText& text) {
  const int pages = std::min(pdf.pages(), maxPdfPages);
  for (int i = 0; i < pages && !text.full(); ++i) {
    std::unique_ptr<poppler::page> page(pdf.create_page(i));
    if (!page) continue;
    std::string lines = utf8Of(page->text(poppler::rectf(), poppler::page::non_raw_non_physical_layout));
    lines.erase(lines.find_last_not_of("\n\f") + 1);
    if (!lines.empty()) text.addLine(lines);
  }
}

}  // namespace

// A PDF open in poppler, with the bytes it is read from, which poppler does not copy.
struct PdfReader::Open {
  std::string file;
  std::unique_ptr<poppler::document> pdf;
};

PdfReader::PdfReader() = default;
PdfReader::~PdfReader() = default;

bool PdfReader::read(DocumentBytes& bytes, DocumentText& text) {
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
