// The Word reader over streams made here, byte by byte, where the real documents cannot show a
// case: Word 97's 8-bit pieces, properties set by a piece, Word 6's code pages, and documents
// broken in each of the structures read, or made to cost much.
#include "platform/linux/formats/word_document.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/linux/formats/document_limits.h"

namespace kolp {
namespace {

using Lines = std::vector<std::string>;
using namespace std::string_literals;

void put16(std::string& bytes, std::size_t at, std::uint32_t value) {
  if (bytes.size() < at + 2) bytes.resize(at + 2, '\0');
  bytes[at] = static_cast<char>(value & 0xFF);
  bytes[at + 1] = static_cast<char>(value >> 8 & 0xFF);
}

void put32(std::string& bytes, std::size_t at, std::uint32_t value) {
  put16(bytes, at, value & 0xFFFF);
  put16(bytes, at + 2, value >> 16);
}

std::string le16(std::uint32_t value) {
  std::string bytes;
  put16(bytes, 0, value);
  return bytes;
}

std::string utf16(std::u16string_view text) {
  std::string bytes;
  for (char16_t c : text) bytes += le16(c);
  return bytes;
}

// A run of properties: the bytes from `start` to `end` of WordDocument, and their modifiers.
struct Run {
  std::uint32_t start, end;
  std::string modifiers;
};

// The streams of a Word 97 document (`word97`) or a Word 6 one. Word 97's text is in pieces,
// each 8-bit or UTF-16, its tables in 1Table; Word 6's text is one run of 8-bit text, its tables
// in WordDocument. The text begins at 0x800, after the header; the property pages follow it.
class WordFile {
 public:
  explicit WordFile(bool word97) : word97_(word97) { main_.assign(textStart, '\0'); }

  // Text of the main document: in a piece of its own (Word 97), or after the text so far.
  void text(const std::string& bytes, bool eightBit, std::uint16_t prm = 0) {
    const std::uint32_t fc = static_cast<std::uint32_t>(main_.size());
    main_ += bytes;
    const std::uint32_t length = static_cast<std::uint32_t>(eightBit ? bytes.size() : bytes.size() / 2);
    pieces_.push_back({characters_, characters_ + length, eightBit ? (fc * 2) | 0x40000000 : fc, prm});
    characters_ += length;
  }
  void characterRuns(std::vector<Run> runs) { characterRuns_ = std::move(runs); }
  void paragraphRuns(std::vector<Run> runs) { paragraphRuns_ = std::move(runs); }
  void modifierList(const std::string& grpprl) { lists_.push_back(grpprl); }
  std::string& main() { return main_; }

  // The streams, as the reader is given them.
  struct Streams {
    std::string main, table;
  };
  Streams streams(std::uint16_t flags = 0, std::uint16_t language = 0x0409) {
    std::string main = main_;
    std::string table = word97_ ? std::string(binTableStart, '\0') : std::string();
    std::string& tables = word97_ ? table : main;
    const Place characterTable = binTable(main, tables, characterRuns_, false);
    const Place paragraphTable = binTable(main, tables, paragraphRuns_, true);
    const Place pieceTable = {static_cast<std::uint32_t>(tables.size()), word97_ ? static_cast<std::uint32_t>(clx().size()) : 0};
    if (word97_) tables += clx();
    const std::size_t places = word97_ ? 0x9A : 0x58;
    put16(main, 0, word97_ ? 0xA5EC : 0xA5DC);
    put16(main, 2, word97_ ? 0xC1 : 101);
    put16(main, 6, language);
    put16(main, 0x0A, flags | (word97_ ? 0x0200 : 0));
    if (word97_) {
      put16(main, 0x20, 14);
      put16(main, 0x3E, 22);
      put32(main, 0x4C, characters_);
      put16(main, 0x98, 0x5D);
    } else {
      put32(main, 0x18, textStart);
      put32(main, 0x34, characters_);
    }
    for (const auto& [entry, place] : {std::pair{12, characterTable}, {13, paragraphTable}, {33, pieceTable}}) {
      put32(main, places + 8 * entry, place.fc);
      put32(main, places + 8 * entry + 4, place.size);
    }
    return {main, table};
  }

  static constexpr std::uint32_t textStart = 0x800;
  static constexpr std::size_t binTableStart = 16;  // in Word 97's table stream, the first table

 private:
  struct Piece {
    std::uint32_t start, end, fc;
    std::uint16_t prm;
  };
  struct Place {
    std::uint32_t fc, size;
  };

  std::string clx() const {
    std::string bytes;
    for (const std::string& list : lists_) {
      bytes += '\x01';
      bytes += le16(static_cast<std::uint32_t>(list.size()));
      bytes += list;
    }
    std::string plc;
    for (const Piece& piece : pieces_) put32(plc, plc.size(), piece.start);
    put32(plc, plc.size(), characters_);
    for (const Piece& piece : pieces_) {
      const std::size_t at = plc.size();
      put16(plc, at, 0);
      put32(plc, at + 2, piece.fc);
      put16(plc, at + 6, piece.prm);
    }
    std::string length;
    put32(length, 0, static_cast<std::uint32_t>(plc.size()));
    return bytes + "\x02" + length + plc;
  }

  // One page of the runs at the next page's place in WordDocument, and its bin table at the end
  // of the table stream; where the bin table is.
  Place binTable(std::string& main, std::string& tables, const std::vector<Run>& runs, bool paragraphs) const {
    if (runs.empty()) return {static_cast<std::uint32_t>(tables.size()), 0};
    const std::size_t pageNumber = (main.size() + 511) / 512;
    std::string page(512, '\0');
    const std::size_t count = runs.size();
    const std::size_t entrySize = paragraphs ? (word97_ ? 13 : 7) : 1;
    std::size_t free = 511;
    for (std::size_t i = 0; i < count; ++i) {
      put32(page, 4 * i, runs[i].start);
      std::string data = runs[i].modifiers;
      if (paragraphs) {
        data = std::string(2, '\0') + data;  // the style
        const std::size_t words = word97_ ? (data.size() + 2) / 2 : (data.size() + 1) / 2;
        data = static_cast<char>(words) + data;
      } else {
        data = static_cast<char>(data.size()) + data;
      }
      free = (free - data.size()) & ~std::size_t{1};
      page.replace(free, data.size(), data);
      page[4 * (count + 1) + entrySize * i] = static_cast<char>(free / 2);
    }
    put32(page, 4 * count, runs.back().end);
    page[511] = static_cast<char>(count);
    main.resize(pageNumber * 512, '\0');
    main += page;
    const std::uint32_t at = static_cast<std::uint32_t>(tables.size());
    put32(tables, tables.size(), runs.front().start);
    put32(tables, tables.size(), runs.back().end);
    if (word97_) {
      put32(tables, tables.size(), static_cast<std::uint32_t>(pageNumber));
    } else {
      put16(tables, tables.size(), static_cast<std::uint32_t>(pageNumber));
    }
    return {at, static_cast<std::uint32_t>(tables.size()) - at};
  }

  bool word97_;
  std::string main_;
  std::vector<Piece> pieces_;
  std::uint32_t characters_ = 0;
  std::vector<Run> characterRuns_, paragraphRuns_;
  std::vector<std::string> lists_;
};

Lines linesOf(const WordFile::Streams& streams, bool word97 = true) {
  MemoryBytes main(streams.main);
  MemoryBytes table(streams.table);
  DocumentText text;
  readWordText({main, nullptr, word97 ? &table : nullptr}, text);
  return text.lines();
}

// Word 97's 8-bit pieces are code page 1252, a byte of no character in it left out; its UTF-16
// pieces are UTF-16, a surrogate alone no character either. Pieces follow each other.
TEST(WordText, ReadsWord97PiecesOfEitherKind) {
  WordFile file(true);
  file.text("Subject: \x93" "Caf\xe9" "\x94 \x80" "5 \x81" "ok\r", true);
  file.text(utf16(u"R\u00e9union \u2014 \U0001F600 \xD800x\r"), false);
  file.text("last", true);
  EXPECT_EQ(linesOf(file.streams()),
            (Lines{"Subject: \u201cCaf\u00e9\u201d \u20ac5 ok", "R\u00e9union \u2014 \U0001F600 \uFFFDx", "last"}));
}

// Hidden text and text deleted by a tracked change, as character runs or a piece's own
// modifier say, are left out; a property that is the style's (which is not read) is off.
TEST(WordText, LeavesOutHiddenAndDeletedText) {
  WordFile file(true);
  const std::uint32_t start = WordFile::textStart;
  file.text("Subject: old gone new style\r", true);
  file.text("piece hidden\r", true, (92 << 1) | (1 << 8));
  file.text("piece deleted\r", true, 1);  // list 0
  file.modifierList("\x00\x08\x01"s);      // deleted
  file.text("shown\r", true);
  file.characterRuns({{start, start + 9, ""},
                      {start + 9, start + 13, "\x3c\x08\x81"},    // hidden, not the style's value
                      {start + 13, start + 18, "\x00\x08\x01"s},  // deleted
                      {start + 18, start + 28, "\x3c\x08\x80"}});  // the style's value
  EXPECT_EQ(linesOf(file.streams()), (Lines{"Subject: new style", "shown"}));
}

// A table's rows come from the paragraph properties: a row end mark is a cell mark whose
// paragraph ends the row. A table definition before that property says its own length in two
// bytes, as more than 255 bytes of it do.
TEST(WordText, TellsTheRowsOfATableByTheirParagraphs) {
  WordFile file(true);
  const std::uint32_t start = WordFile::textStart;
  file.text("From\x07To\x07\x07" "after\r", true);
  const std::string definition = "\x08\xd6" + le16(301) + std::string(300, '\x01');
  file.paragraphRuns({{start, start + 5, "\x16\x24\x01"},
                      {start + 5, start + 8, "\x16\x24\x01"},
                      {start + 8, start + 9, definition + "\x16\x24\x01\x17\x24\x01"},
                      {start + 9, start + 15, ""}});
  EXPECT_EQ(linesOf(file.streams()), (Lines{"From\tTo", "after"}));
}

// Word 6's text is 8-bit in the code page of the language its header names, or that a run of
// its text names; Word 6's modifiers have a code of one byte.
TEST(WordText, ReadsWord6TextInTheCodePageOfItsLanguage) {
  WordFile file(false);
  const std::uint32_t start = WordFile::textStart;
  file.text("\xd2\xe5\xec\xe0: \xea\xf0\xfb\xf8\xe0 hidden deleted \xe4\xee\xec\xe0\r", true);
  file.characterRuns({{start, start + 12, ""},
                      {start + 12, start + 19, "\x5c\x01"},        // hidden
                      {start + 19, start + 27, "\x41\x01"},        // deleted
                      {start + 27, start + 32, "\x61\x19\x04"}});  // in Russian: code page 1251
  // The language of the document: Russian, then English with its code page 1252.
  EXPECT_EQ(linesOf(file.streams(0, 0x0419), false),
            (Lines{"\u0422\u0435\u043c\u0430: \u043a\u0440\u044b\u0448\u0430 \u0434\u043e\u043c\u0430"}));
  EXPECT_EQ(linesOf(file.streams(0, 0x0409), false),
            (Lines{"\u00d2\u00e5\u00ec\u00e0: \u00ea\u00f0\u00fb\u00f8\u00e0 \u0434\u043e\u043c\u0430"}));
}

// A Far East Word 6's text is two bytes a character: a byte of its code page in the low byte,
// or a character of two bytes, the first in the high byte. A unit that is neither gives
// nothing, whatever its bytes would read as (here a CR and a line feed).
TEST(WordText, ReadsAFarEastWord6TextOfTwoBytesACharacter) {
  WordFile file(false);
  file.text(utf16(u"Subject: \xABCE\x0D0A\xA50D\xB3BB\r"), false);
  // The language of the document is Chinese of Taiwan: Big5.
  EXPECT_EQ(linesOf(file.streams(0x1000, 0x0404), false), Lines{"Subject: \u5c4b\u9802"});
}

// An encrypted document, or a header of no version read here, gives no text.
TEST(WordText, ReadsNothingOfAnEncryptedDocumentOrAnUnknownHeader) {
  WordFile file(true);
  file.text("Subject: secret\r", true);
  EXPECT_EQ(linesOf(file.streams()), Lines{"Subject: secret"});
  EXPECT_EQ(linesOf(file.streams(0x0100)), Lines{});
  WordFile::Streams word2 = file.streams();
  put16(word2.main, 2, 45);
  EXPECT_EQ(linesOf(word2), Lines{});
  // The table stream its header names is missing.
  const WordFile::Streams streams = file.streams();
  MemoryBytes main(streams.main);
  DocumentText text;
  readWordText({main, nullptr, nullptr}, text);
  EXPECT_EQ(text.lines(), Lines{});
}

// A broken document gives the lines read before the fault, and never what lies outside the
// text it names.
TEST(WordText, GivesWhatCouldBeReadOfABrokenDocument) {
  WordFile file(true);
  file.text("first\r", true);
  file.text("second\r", true);
  const WordFile::Streams whole = file.streams();
  const std::size_t pieces = whole.table.size() - (4 * 3 + 8 * 2);
  const std::size_t secondPiece = pieces + 4 * 3 + 8 + 2;

  WordFile::Streams beyond = whole;  // its second piece lies past the end of WordDocument
  put32(beyond.table, secondPiece, static_cast<std::uint32_t>(beyond.main.size()) * 2 | 0x40000000);
  EXPECT_EQ(linesOf(beyond), Lines{"first"});

  WordFile::Streams cut = whole;  // WordDocument ends inside the second piece
  cut.main.resize(WordFile::textStart + 9);
  EXPECT_EQ(linesOf(cut), Lines{"first"});

  WordFile::Streams table = whole;  // the piece table ends inside its second piece
  table.table.resize(table.table.size() - 4);
  EXPECT_EQ(linesOf(table), Lines{"first"});

  WordFile::Streams longer = whole;  // the main text is longer than its pieces
  put32(longer.main, 0x4C, 1000);
  EXPECT_EQ(linesOf(longer), (Lines{"first", "second"}));

  WordFile::Streams header = whole;  // the header ends before its list of places
  header.main.resize(0x100);
  EXPECT_EQ(linesOf(header), Lines{});
}

// Property pages that make no sense, or lie outside the stream, give no properties; the text
// is read all the same.
TEST(WordText, ReadsTheTextOfBrokenPropertyPages) {
  WordFile file(true);
  const std::uint32_t start = WordFile::textStart;
  file.text("Subject: pages\r", true);
  file.characterRuns({{start, start + 15, "\x3c\x08\x01"}});
  const WordFile::Streams hidden = file.streams();
  ASSERT_EQ(linesOf(hidden), Lines{});
  const std::size_t page = hidden.main.size() - 512;

  WordFile::Streams runs = hidden;  // more runs than a page holds
  runs.main[page + 511] = '\xff';
  EXPECT_EQ(linesOf(runs), Lines{"Subject: pages"});

  WordFile::Streams far = hidden;  // the bin table names a page past the stream's end
  put32(far.table, WordFile::binTableStart + 8, 0x3FFFFF);
  EXPECT_EQ(linesOf(far), Lines{"Subject: pages"});

  WordFile::Streams offset = hidden;  // a run's modifiers at the page's last byte
  offset.main[page + 4 * 2] = '\xff';
  EXPECT_EQ(linesOf(offset), Lines{"Subject: pages"});

  WordFile::Streams length = hidden;  // a run's modifiers said to be longer than the page
  length.main[page + 2 * static_cast<unsigned char>(hidden.main[page + 8])] = '\xff';
  EXPECT_EQ(linesOf(length), Lines{});
}

// What a document may cost: the characters looked through for the lines, and the pieces of
// its piece table.
TEST(WordText, StopsAtItsLimits) {
  WordFile field(true);  // a field's code that never ends, then a Subject: line
  field.text("\x13", true);
  field.text(std::string(maxWordCharacters, 'x'), true);
  field.text("\x15Subject: too late\r", true);
  const auto begun = std::chrono::steady_clock::now();
  EXPECT_EQ(linesOf(field.streams()), Lines{});
  EXPECT_LT(std::chrono::steady_clock::now() - begun, std::chrono::seconds(1));

  // A field's code of one character a piece, ended by the last piece read, or by one more.
  auto onePieceACharacter = [](int pieces, const std::string& last) {
    WordFile file(true);
    file.text("\x13", true);
    for (int n = 2; n < pieces; ++n) file.text("x", true);
    file.text("\x15" + last + "\r", true);
    return linesOf(file.streams());
  };
  EXPECT_EQ(onePieceACharacter(maxWordPieces, "Subject: the last piece"), Lines{"Subject: the last piece"});
  EXPECT_EQ(onePieceACharacter(maxWordPieces + 1, "Subject: one piece too many"), Lines{});
}

}  // namespace
}  // namespace kolp
