// The RTF reader over the bytes of one file, whatever they begin with, one reader for every
// input as in the reader process, which keeps its code pages open from one document to the
// next.
//
// Checked for every input: at most twenty lines of at most 5,120 bytes in all, none holding a
// CR or a line feed, each well-formed UTF-8; the properties well-formed UTF-8 of at most
// 1,024 bytes each, and the title never a file's name.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/utf8_text.h"
#include "fuzz/fuzz_support.h"
#include "platform/linux/formats/file_path.h"
#include "platform/linux/formats/rtf_document.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kolp;
  using namespace kolp::fuzz;
  static RtfParser reader;
  MemoryBytes bytes(std::string_view(reinterpret_cast<const char*>(data), size));
  DocumentText text;
  reader.read(bytes, text);
  require(text.lines().size() <= 20, "a document keeps at most twenty lines");
  std::size_t kept = 0;
  for (const std::string& line : text.lines()) {
    require(line.find_first_of("\r\n") == std::string::npos, "a line holds no line end");
    require(wellFormed(line), "a line is well-formed UTF-8");
    kept += line.size() + 1;
  }
  require(kept <= 20 * 256, "a document keeps at most 5,120 bytes");
  const DocumentProperties& properties = text.properties();
  require(wellFormed(properties.subject) && wellFormed(properties.title), "the properties are well-formed UTF-8");
  require(properties.subject.size() <= 1024 && properties.title.size() <= 1024, "a property keeps at most 1,024 bytes");
  require(!isFilePath(properties.title), "a file's name is no title");
  return 0;
}
