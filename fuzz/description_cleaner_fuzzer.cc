// The description cleaner in both its forms, many calls per input, written to a catalog.
//
// The input is a series of records, each a flag byte, a length byte and that many text
// bytes (a record cut short by the end of the input takes what is left). Flag bit 0 chooses
// the keyword form; there bit 1 chooses "Subject:" over "SUBJECT:", and the flag byte's upper
// six bits choose where in the text the keyword is put. The comment form takes the text as
// the text after the two dots.
//
// Checked: each description is at most 65 characters, holds no code above 127, does not
// begin with a blank and is no longer than the text it was made of, and the same but the
// length for the description the text makes as the text of a UTF-8 document; every call writes
// exactly one entry and counts it; and the closed catalog is the page header, the entries
// "name:description" with their CR LF, a form-feed line and the next header after every 56th,
// the Ctrl-Z, and filler to whole 128-byte blocks.

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"
#include "indexer/description_cleaner.h"
#include "report/catalog_writer.h"

namespace kolp::fuzz {
namespace {

constexpr int keywordLength = 8;
constexpr int maxLineLength = 255;
constexpr int entriesPerPage = 56;
const Text candidateName = "MEMO    .TXT";

struct Record {
  bool keywordForm = false;
  Text line;           // the whole line (keyword form) or the text after the dots
  int keywordPosition = 0;
  Text textAfterKeyword;
};

// Reads one record at `at`; false when the input is used up.
bool nextRecord(const std::uint8_t* data, std::size_t size, std::size_t& at, Record& record) {
  if (at >= size) return false;
  std::uint8_t flags = data[at++];
  std::size_t length = at < size ? data[at++] : 0;
  if (length > size - at) length = size - at;
  std::string text(reinterpret_cast<const char*>(data + at), length);
  at += length;
  record.keywordForm = (flags & 1) != 0;
  if (!record.keywordForm) {
    record.line = Text(text);
    return true;
  }
  // A document line is at most 255 characters, the keyword included.
  if (text.size() > maxLineLength - keywordLength) text.resize(maxLineLength - keywordLength);
  std::size_t before = (flags >> 2) % (text.size() + 1);
  const char* keyword = (flags & 2) != 0 ? "Subject:" : "SUBJECT:";
  record.line = Text(text.substr(0, before) + keyword + text.substr(before));
  record.keywordPosition = static_cast<int>(before) + 1;
  record.textAfterKeyword = Text(text.substr(before));
  return true;
}

void checkDescription(const Text& description, const Text& madeOf, TextEncoding encoding) {
  require(description.length() <= descriptionWidth, "a description is at most 65 characters");
  // Spelled in ASCII, a UTF-8 text may grow: the sign of two bytes for a copyright is (C).
  if (encoding == TextEncoding::pc) {
    require(description.length() <= madeOf.length(), "a description is no longer than its text");
  }
  for (char c : description.bytes()) {
    require(static_cast<std::uint8_t>(c) <= 127, "a description holds no code above 127");
  }
  require(description.empty() || description.code(1) != ' ', "a description does not begin with a blank");
}

}  // namespace
}  // namespace kolp::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kolp;
  using namespace kolp::fuzz;
  FuzzRuntime f;
  startCatalog(f.state, f.rt);
  std::string expected = pageHeader(1);
  int entries = 0;
  std::size_t at = 0;
  Record record;
  while (nextRecord(data, size, at, record)) {
    const Text& madeOf = record.keywordForm ? record.textAfterKeyword : record.line;
    Text description = cleanText(madeOf);
    checkDescription(description, madeOf, TextEncoding::pc);
    checkDescription(cleanText(madeOf, TextEncoding::utf8), madeOf, TextEncoding::utf8);
    if (record.keywordForm) {
      cleanDescription(f.state, f.rt, candidateName, record.line, record.keywordPosition);
    } else {
      cleanDescription(f.state, f.rt, candidateName, record.line);
    }
    ++entries;
    require(f.state.filesIndexed == entries, "every call counts exactly one entry");
    expected += candidateName.bytes() + ":" + description.bytes() + "\r\n";
    if (entries % entriesPerPage == 0) expected += "\x0c\r\n" + pageHeader(entries / entriesPerPage + 1);
  }
  f.files.closeAll();
  std::optional<std::string> catalog = f.disk.contents("CATALOG");
  require(catalog.has_value(), "the catalog exists");
  expected += '\x1a';
  require(catalog->size() % blockSize == 0, "the catalog is whole 128-byte blocks");
  require(catalog->size() == (expected.size() + blockSize - 1) / blockSize * blockSize,
          "the catalog ends in the block of its Ctrl-Z");
  require(catalog->compare(0, expected.size(), expected) == 0,
          "the catalog holds exactly one entry line per call, with its page breaks");
  return 0;
}
