// The web page reader over the bytes of one file, whatever they begin with, as libxml2's HTML
// parser takes them.
//
// Checked for every input: the page is read; its text is at most twenty lines of at most 255
// bytes each, without a line end inside one, well-formed UTF-8 whatever encoding the page
// names or its bytes are in; its title is well-formed UTF-8 of at most 1,024 bytes, without
// a line end, and it has no subject.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/utf8_text.h"
#include "fuzz/fuzz_support.h"
#include "platform/linux/formats/web_page.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kolp;
  using namespace kolp::fuzz;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  MemoryBytes memory(bytes);
  DocumentText text;
  require(readWebPage(memory, text), "a page is read");
  require(text.lines().size() <= 20, "a page keeps at most twenty lines");
  for (const std::string& line : text.lines()) {
    require(line.size() <= 255, "a line keeps at most 255 bytes");
    require(line.find_first_of("\r\n") == std::string::npos, "a line holds no line end");
    require(wellFormed(line), "a line is well-formed UTF-8");
  }
  const DocumentProperties& properties = text.properties();
  require(properties.subject.empty(), "a page has no subject");
  require(properties.title.size() <= 1024 && wellFormed(properties.title), "the title is well-formed UTF-8 of 1 KiB");
  require(properties.title.find_first_of("\r\n") == std::string::npos, "the title holds no line end");
  return 0;
}
