// Text files as Windows programs save them in UTF-16 after its byte-order mark (older Notepad,
// PowerShell's >), read through the program's files as the Linux files read them: as their
// UTF-8 with the line ends they have. UTF-16 that does not convert cleanly reads as it always
// did.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "runtime/files/text_file.h"
#include "testing/linux_documents.h"
#include "testing/memory_files.h"

namespace kolp {
namespace {

using namespace std::string_literals;

// The bytes of UTF-16 text after its byte-order mark, the low byte of each unit first or last.
std::string utf16(std::u16string_view units, bool lowByteFirst) {
  std::string bytes = lowByteFirst ? "\xff\xfe" : "\xfe\xff";
  for (char16_t unit : units) {
    const char low = static_cast<char>(unit & 0xff);
    const char high = static_cast<char>(unit >> 8);
    bytes += lowByteFirst ? std::string{low, high} : std::string{high, low};
  }
  return bytes;
}

TEST(TextFile, ReadsAUtf16TextAsItsUtf8WithItsLineEnds) {
  const struct {
    const char* what;
    std::string bytes;
    std::vector<std::string> lines;
  } cases[] = {
      {"UTF-16, the low byte first", utf16(u"..Notepad memo\r\nSubject: caf\u00e9\r\n\x1a", true),
       {"..Notepad memo", "Subject: caf\xc3\xa9"}},
      {"UTF-16, the high byte first", utf16(u"..Notepad memo\r\nSubject: caf\u00e9\r\n\x1a", false),
       {"..Notepad memo", "Subject: caf\xc3\xa9"}},
      // Without a Ctrl-Z the zero bytes that complete the last block of the UTF-8 are one
      // more line, as in any file.
      {"UTF-16 without a Ctrl-Z", utf16(u"one\ntwo\r\n", true), {"one", "two", ""}},
      {"UTF-16 beyond the first plane", utf16(u"\U0001F600 \u2014 \u4e2d\r\n\x1a", true),
       {"\xf0\x9f\x98\x80 \xe2\x80\x94 \xe4\xb8\xad"}},
      {"only the UTF-16 byte-order mark", "\xff\xfe", {""}},
      {"UTF-16 with a lone surrogate", "\xff\xfe" "A\0\0\xd8\x1a\0"s, {"\xff\xfe" "A\xd8"}},
      {"UTF-16 cut by its own end", "\xff\xfe" "A\0B"s, {"\xff\xfe" "AB"}},
  };
  for (const auto& c : cases) {
    // One block a read, and many.
    for (int blocksAtOnce : {1, 32}) {
      SCOPED_TRACE(std::string(c.what) + ", blocks at once: " + std::to_string(blocksAtOnce));
      MemoryFiles disk;
      disk.readDocumentsWith(linuxDocumentTexts());
      disk.serveBlocksAtOnce(blocksAtOnce);
      disk.put("DOC", c.bytes);
      FileSet files(disk);
      files.openInput(1, "DOC");
      std::vector<std::string> lines;
      while (!files.atEnd(1)) lines.push_back(files.readLine(1).bytes());
      EXPECT_EQ(lines, c.lines);
    }
  }
}

}  // namespace
}  // namespace kolp
