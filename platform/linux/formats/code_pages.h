#pragma once
// Text in the 8-bit code pages of Windows and the Mac, as the word processors' files hold it,
// made UTF-8 through the C library's iconv. Each code page is opened once and kept open while
// the converter lives: documents of one writer use one or two.

#include <iconv.h>

#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kolp {

// The code page that Windows uses for text in a font of this character set (the number a
// font gives of its characters), or 0 for the document's own code page (ANSI and default).
int codePageOfCharacterSet(int characterSet);

class CodePages {
 public:
  CodePages() = default;
  ~CodePages();
  CodePages(const CodePages&) = delete;
  CodePages& operator=(const CodePages&) = delete;

  // Appends the UTF-8 of `bytes`, text in code page `codePage` (1252, 932, 10000 for the Mac's
  // Roman, ...). A byte that is no character of it, or begins one that the bytes cut short,
  // gives U+FFFD; a code page of no Windows, Mac or PC text, or one iconv does not know, is
  // read as 1252.
  void appendUtf8(int codePage, std::string_view bytes, std::string& utf8);

 private:
  iconv_t converter(int codePage);
  std::vector<std::pair<int, iconv_t>> open_;  // a code page iconv does not know: (iconv_t)-1
};

// The iconv names of the code pages that CodePages reads, and of the character sets that
// e-mails and web pages name most beyond UTF-8 (the parts of ISO 8859, KOI8, the East Asian
// encodings, UTF-7): those whose conversions a reader process loads before it reads a document.
std::vector<std::string> codePagesLoadedAhead();

// Conversions to UTF-8 from each of these iconv names, opened and kept open while this object
// lives. iconv reads the module of a code page from its own files when the first conversion
// from it is opened and keeps it while one is open: any other conversion from it, opened by
// anyone in this process meanwhile, needs no file. A name iconv does not know is passed over.
class KeptConversions {
 public:
  explicit KeptConversions(std::span<const std::string> names);
  ~KeptConversions();
  KeptConversions(const KeptConversions&) = delete;
  KeptConversions& operator=(const KeptConversions&) = delete;

  // How many are open.
  std::size_t size() const { return open_.size(); }

 private:
  std::vector<iconv_t> open_;
};

}  // namespace kolp
