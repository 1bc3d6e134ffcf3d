#include "platform/linux/formats/word_document.h"

#include <gsf/gsf-msole-utils.h>
#include <iconv.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "platform/linux/formats/document_limits.h"
#include "platform/linux/formats/word_lines.h"
#include "platform/linux/formats/word_properties.h"

namespace kolp {

namespace {

std::uint16_t le16(WordBytes bytes, std::size_t at) {
  return at + 2 <= bytes.size() ? static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8) : 0;
}

std::uint32_t le32(WordBytes bytes, std::size_t at) {
  if (at + 4 > bytes.size()) return 0;
  return static_cast<std::uint32_t>(bytes[at]) | static_cast<std::uint32_t>(bytes[at + 1]) << 8 |
         static_cast<std::uint32_t>(bytes[at + 2]) << 16 | static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

// Up to `count` bytes of a stream from `offset`, fewer at its end; nothing when the read fails.
std::optional<std::vector<std::uint8_t>> readBytes(DocumentBytes& stream, std::uint64_t offset, std::size_t count) {
  std::vector<std::uint8_t> bytes(count);
  if (count == 0) return bytes;
  std::optional<std::size_t> got = stream.readAt(offset, bytes);
  if (!got) return std::nullopt;
  bytes.resize(*got);
  return bytes;
}

// Where a structure lies in its stream, and how long it is.
struct Place {
  std::uint32_t fc = 0;
  std::uint32_t size = 0;
};

// What the header of WordDocument (its FIB) says of the document.
struct Fib {
  WordFormat format;
  bool encrypted = false;
  bool complex = false;      // Word 6/95: saved in pieces (a fast save), else its text is one run
  bool tableIn1 = false;     // Word 97: the tables are in 1Table, else in 0Table
  bool twoByteText = false;  // Word 6/95: a Far East version's text, two bytes a character
  bool mac = false;          // Word 6/95: the text is in the Macintosh character set
  std::uint16_t language = 0;
  std::uint32_t textStart = 0;  // Word 6/95's one run of text
  std::uint32_t mainLength = 0; // characters of the main document
  Place styles, pieceTable, characterPages, paragraphPages;
};

Place placeAt(WordBytes header, std::size_t at) { return {le32(header, at), le32(header, at + 4)}; }

// The places of the structures read, in the header's list of them: the style sheet, the bin
// tables of character and paragraph properties, and the piece table (its Clx).
constexpr std::size_t stylesEntry = 1;
constexpr std::size_t characterPagesEntry = 12;
constexpr std::size_t paragraphPagesEntry = 13;
constexpr std::size_t pieceTableEntry = 33;

// Word 97 and later (nFib 0xC0 or more) give the sizes of the header's parts; Word 6 and 95
// (nFib 101 to 105, and a few more of theirs) have them at fixed places.
std::optional<Fib> readFib(DocumentBytes& main) {
  std::optional<std::vector<std::uint8_t>> bytes = readBytes(main, 0, 1024);
  if (!bytes || bytes->size() < 0x20) return std::nullopt;
  const WordBytes header(*bytes);
  const std::uint16_t magic = le16(header, 0);
  const std::uint16_t version = le16(header, 2);
  const std::uint16_t flags = le16(header, 0x0A);
  Fib fib;
  fib.encrypted = (flags & 0x0100) != 0;
  fib.language = le16(header, 0x06);
  std::size_t places = 0;
  if (version >= 0xC0) {
    const std::size_t shorts = 0x22 + 2 * std::size_t{le16(header, 0x20)};
    const std::size_t longs = shorts + 2;
    const std::size_t count = longs + 4 * std::size_t{le16(header, shorts)};
    if (le16(header, count) <= pieceTableEntry) return std::nullopt;
    fib.tableIn1 = (flags & 0x0200) != 0;
    fib.mainLength = le32(header, longs + 12);
    places = count + 2;
  } else if (version >= 101) {
    fib.format = {false, magic >= 0xA697 && magic <= 0xA699};
    fib.complex = (flags & 0x0004) != 0;
    fib.twoByteText = (flags & 0x1000) != 0;
    fib.mac = le16(header, 0x14) == 256;
    fib.textStart = le32(header, 0x18);
    fib.mainLength = le32(header, 0x34);
    places = 0x58;
  } else {
    return std::nullopt;
  }
  if (places + 8 * (pieceTableEntry + 1) > header.size()) return std::nullopt;
  fib.styles = placeAt(header, places + 8 * stylesEntry);
  fib.characterPages = placeAt(header, places + 8 * characterPagesEntry);
  fib.paragraphPages = placeAt(header, places + 8 * paragraphPagesEntry);
  fib.pieceTable = placeAt(header, places + 8 * pieceTableEntry);
  return fib;
}

enum class Encoding {
  utf16,       // Word 97: UTF-16, low byte first
  singleByte,  // Word 97: code page 1252; Word 6/95: the language's code page
  doubleByte,  // Word 6/95 of the Far East: a byte of its code page in the low byte, or two
};

struct Piece {
  std::uint32_t start = 0;  // its first character position
  std::uint32_t end = 0;
  std::uint32_t fc = 0;     // where its first character's bytes are in WordDocument
  Encoding encoding = Encoding::utf16;
  std::uint16_t prm = 0;    // a modifier of its characters, or the index of a list of them
};

struct PieceTable {
  std::vector<std::uint8_t> bytes;
  std::vector<WordBytes> modifierLists;  // the lists pieces may name, in `bytes`
  std::vector<Piece> pieces;
};

// The piece table (a Clx): lists of property modifiers, each 0x01, a two-byte length and the
// list, then 0x02, a four-byte length and the pieces: their character positions (one more
// than there are pieces), then each piece's descriptor of 8 bytes.
std::optional<PieceTable> readPieceTable(DocumentBytes& stream, const Fib& fib) {
  std::optional<std::vector<std::uint8_t>> read =
      readBytes(stream, fib.pieceTable.fc, std::min<std::size_t>(fib.pieceTable.size, maxWordTableBytes));
  if (!read) return std::nullopt;
  PieceTable table;
  table.bytes = std::move(*read);
  const WordBytes clx(table.bytes);
  std::size_t at = 0;
  while (at < clx.size() && clx[at] == 0x01) {
    const std::size_t length = le16(clx, at + 1);
    if (at + 3 + length > clx.size()) return std::nullopt;
    table.modifierLists.push_back(clx.subspan(at + 3, length));
    at += 3 + length;
  }
  if (at + 5 > clx.size() || clx[at] != 0x02) return std::nullopt;
  // The pieces are laid out as the table's own length says; those that the bytes read do not
  // hold whole are left out.
  const std::size_t length = le32(clx, at + 1);
  const WordBytes plc = clx.subspan(at + 5, std::min(length, clx.size() - at - 5));
  if (length < 4) return std::nullopt;
  const std::size_t count = (length - 4) / 12;
  for (std::size_t i = 0; i < count && i < static_cast<std::size_t>(maxWordPieces); ++i) {
    const std::size_t descriptor = 4 * (count + 1) + 8 * i;
    if (descriptor + 8 > plc.size()) break;
    Piece piece{le32(plc, 4 * i), le32(plc, 4 * (i + 1)), le32(plc, descriptor + 2), Encoding::utf16,
                le16(plc, descriptor + 6)};
    if (!fib.format.word97) {
      piece.encoding = fib.twoByteText ? Encoding::doubleByte : Encoding::singleByte;
    } else if ((piece.fc & 0x40000000) != 0) {
      // Word 97's 8-bit text is at half the place its descriptor gives.
      piece.encoding = Encoding::singleByte;
      piece.fc = (piece.fc & 0x3FFFFFFF) / 2;
    }
    table.pieces.push_back(piece);
  }
  return table;
}

// 8-bit text of one code page after another, as UTF-8; a byte that is no character of its code
// page is left out.
class CodePageText {
 public:
  CodePageText() = default;
  ~CodePageText() { close(); }
  CodePageText(const CodePageText&) = delete;
  CodePageText& operator=(const CodePageText&) = delete;

  void append(const std::string& bytes, int codePage, std::string& utf8) {
    if (codePage != codePage_ && !open(codePage) && !open(1252)) return;
    char* in = const_cast<char*>(bytes.data());
    std::size_t inLeft = bytes.size();
    std::string out(4 * bytes.size() + 4, '\0');
    char* next = out.data();
    std::size_t outLeft = out.size();
    while (inLeft > 0 && iconv(conversion_, &in, &inLeft, &next, &outLeft) == static_cast<std::size_t>(-1)) {
      if (errno != EILSEQ) break;  // the bytes end inside a character
      ++in;
      --inLeft;
    }
    iconv(conversion_, nullptr, nullptr, nullptr, nullptr);
    utf8.append(out.data(), out.size() - outLeft);
  }

 private:
  bool open(int codePage) {
    close();
    char name[16];
    if (codePage == 10000) {
      std::snprintf(name, sizeof name, "MACINTOSH");
    } else {
      std::snprintf(name, sizeof name, "CP%d", codePage);
    }
    conversion_ = iconv_open("UTF-8", name);
    if (conversion_ == reinterpret_cast<iconv_t>(-1)) return false;
    codePage_ = codePage;
    return true;
  }
  void close() {
    if (conversion_ != reinterpret_cast<iconv_t>(-1)) iconv_close(conversion_);
    conversion_ = reinterpret_cast<iconv_t>(-1);
    codePage_ = 0;
  }

  iconv_t conversion_ = reinterpret_cast<iconv_t>(-1);
  int codePage_ = 0;
};

void appendUtf8(std::string& utf8, char32_t c) {
  if (c < 0x80) {
    utf8 += static_cast<char>(c);
  } else if (c < 0x800) {
    utf8 += static_cast<char>(0xC0 | c >> 6);
    utf8 += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    utf8 += static_cast<char>(0xE0 | c >> 12);
    utf8 += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    utf8 += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    utf8 += static_cast<char>(0xF0 | c >> 18);
    utf8 += static_cast<char>(0x80 | (c >> 12 & 0x3F));
    utf8 += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    utf8 += static_cast<char>(0x80 | (c & 0x3F));
  }
}

constexpr char32_t replacement = 0xFFFD;

// Reads the main text piece by piece, character by character, into the lines.
class TextReader {
 public:
  TextReader(const Fib& fib, DocumentBytes& main, WordBytes characterTable, WordBytes paragraphTable,
             const WordStyles& styles, const PieceTable& pieces, DocumentText& text)
      : fib_(fib), main_(main), pieces_(pieces), text_(text), lines_(text), styles_(styles),
        characters_(main, characterTable, fib.format, PropertyPages::Kind::character),
        paragraphs_(main, paragraphTable, fib.format, PropertyPages::Kind::paragraph) {}

  void read() {
    for (const Piece& piece : pieces_.pieces) {
      if (!readPiece(piece)) break;
    }
    endText();
    lines_.end();
  }

 private:
  bool readPiece(const Piece& piece);
  bool character(std::uint16_t unit, std::uint64_t fc, Encoding encoding);
  void findProperties(std::uint64_t fc);
  void appendUtf16(std::uint16_t unit);
  void appendBytes(std::uint16_t unit, Encoding encoding);
  void flush();
  void endText();

  const Fib& fib_;
  DocumentBytes& main_;
  const PieceTable& pieces_;
  DocumentText& text_;
  WordLines lines_;
  const WordStyles& styles_;
  PropertyPages characters_;
  PropertyPages paragraphs_;
  CharacterProperties pieceProperties_;  // the piece's own, over those of its runs
  CharacterProperties properties_;       // of the character now
  std::uint64_t propertiesEnd_ = 0;      // where the run of those properties ends
  std::uint32_t charactersRead_ = 0;
  std::string utf8_;                     // text not yet handed to the lines
  std::string bytes_;                    // 8-bit text not yet converted
  int codePage_ = 0;                     // of those bytes
  std::optional<char16_t> highSurrogate_;
  CodePageText codePages_;
};

bool TextReader::readPiece(const Piece& piece) {
  if (piece.start >= fib_.mainLength) return false;
  if (piece.end <= piece.start) return true;
  const std::uint32_t count = std::min(piece.end, fib_.mainLength) - piece.start;
  const std::size_t width = piece.encoding == Encoding::singleByte ? 1 : 2;
  pieceProperties_ = {};
  if ((piece.prm & 1) == 0) {
    applyPieceModifier(piece.prm, pieceProperties_);
  } else if (std::size_t list = piece.prm >> 1; list < pieces_.modifierLists.size()) {
    applyCharacterModifiers(pieces_.modifierLists[list], fib_.format, pieceProperties_);
  }
  propertiesEnd_ = 0;
  std::array<std::uint8_t, 4096> chunk;
  for (std::uint32_t done = 0; done < count;) {
    const std::size_t units = std::min<std::size_t>(count - done, chunk.size() / width);
    const std::uint64_t fc = std::uint64_t{piece.fc} + std::uint64_t{done} * width;
    std::optional<std::size_t> got = main_.readAt(fc, std::span(chunk).first(units * width));
    if (!got || *got < units * width) return false;
    for (std::size_t k = 0; k < units; ++k) {
      const std::uint16_t unit = width == 1 ? chunk[k] : le16(chunk, 2 * k);
      if (!character(unit, fc + k * width, piece.encoding)) return false;
    }
    flush();
    done += static_cast<std::uint32_t>(units);
  }
  return true;
}

// A character's properties: its paragraph style's, its run's over them (and the character style
// the run names), its piece's over all.
void TextReader::findProperties(std::uint64_t fc) {
  properties_ = {};
  propertiesEnd_ = UINT64_MAX;
  if (fc >= UINT32_MAX) return;
  const PropertyPages::Run paragraph = paragraphs_.at(static_cast<std::uint32_t>(fc));
  properties_ = styles_.characterProperties(paragraph.style);
  const PropertyPages::Run run = characters_.at(static_cast<std::uint32_t>(fc));
  applyCharacterModifiers(run.grpprl, fib_.format, properties_, &styles_);
  propertiesEnd_ = std::min(paragraph.end, run.end);
  if (pieceProperties_.vanish) properties_.vanish = pieceProperties_.vanish;
  if (pieceProperties_.deleted) properties_.deleted = pieceProperties_.deleted;
}

// False once nothing more is to be read.
bool TextReader::character(std::uint16_t unit, std::uint64_t fc, Encoding encoding) {
  if (++charactersRead_ > maxWordCharacters) return false;
  if (fc >= propertiesEnd_) findProperties(fc);
  if (properties_.leftOut()) return true;
  if (unit >= 0x20) {
    if (!lines_.showing()) return true;
    if (encoding == Encoding::utf16) {
      appendUtf16(unit);
    } else {
      appendBytes(unit, encoding);
    }
    return true;
  }
  endText();
  ParagraphPlace place;
  if ((unit == 0x07 || unit == 0x0B || unit == 0x0C || unit == 0x0D) && fc < UINT32_MAX) {
    place = paragraphPlaceOf(paragraphs_.at(static_cast<std::uint32_t>(fc)).grpprl, fib_.format);
  }
  lines_.control(unit, place);
  return !text_.full();
}

void TextReader::appendUtf16(std::uint16_t unit) {
  const bool high = unit >= 0xD800 && unit < 0xDC00;
  const bool low = unit >= 0xDC00 && unit < 0xE000;
  if (low && highSurrogate_) {
    appendUtf8(utf8_, 0x10000 + ((char32_t{*highSurrogate_} - 0xD800) << 10) + (unit - 0xDC00));
    highSurrogate_.reset();
    return;
  }
  if (highSurrogate_) appendUtf8(utf8_, replacement);
  highSurrogate_.reset();
  if (high) {
    highSurrogate_ = unit;
  } else {
    appendUtf8(utf8_, low ? replacement : unit);
  }
}

void TextReader::appendBytes(std::uint16_t unit, Encoding encoding) {
  int codePage = 1252;
  if (!fib_.format.word97) {
    codePage = fib_.mac ? 10000 : gsf_msole_lid_to_codepage(properties_.language.value_or(fib_.language));
    if (codePage <= 0) codePage = 1252;
  }
  if (codePage != codePage_) {
    flush();
    codePage_ = codePage;
  }
  if (encoding == Encoding::doubleByte && unit > 0xFF) {
    // No code page of two bytes a character has a first byte below 0x80 or a second below
    // 0x20: such a unit is no character, and its bytes would read as control characters.
    if (unit < 0x8000 || (unit & 0xFF) < 0x20) return;
    bytes_ += static_cast<char>(unit >> 8);
  }
  bytes_ += static_cast<char>(unit & 0xFF);
}

void TextReader::flush() {
  if (!bytes_.empty()) codePages_.append(bytes_, codePage_, utf8_);
  bytes_.clear();
  if (!utf8_.empty()) lines_.text(utf8_);
  utf8_.clear();
}

// Before a mark, and at the end: a surrogate left alone is no character.
void TextReader::endText() {
  if (highSurrogate_) appendUtf8(utf8_, replacement);
  highSurrogate_.reset();
  flush();
}

}  // namespace

void readWordText(const WordStreams& streams, DocumentText& text) {
  std::optional<Fib> fib = readFib(streams.main);
  if (!fib || fib->encrypted) return;
  DocumentBytes* tables = &streams.main;
  if (fib->format.word97) tables = fib->tableIn1 ? streams.table1 : streams.table0;
  if (tables == nullptr) return;
  PieceTable pieces;
  if (fib->format.word97 || fib->complex) {
    std::optional<PieceTable> table = readPieceTable(*tables, *fib);
    if (!table) return;
    pieces = std::move(*table);
  } else {
    const Encoding encoding = fib->twoByteText ? Encoding::doubleByte : Encoding::singleByte;
    pieces.pieces.push_back({0, fib->mainLength, fib->textStart, encoding, 0});
  }
  auto binTable = [&](Place place) {
    return readBytes(*tables, place.fc, std::min<std::size_t>(place.size, maxWordTableBytes))
        .value_or(std::vector<std::uint8_t>{});
  };
  const std::vector<std::uint8_t> characterTable = binTable(fib->characterPages);
  const std::vector<std::uint8_t> paragraphTable = binTable(fib->paragraphPages);
  // Word 6/95's styles are not read: its text is read by its own properties alone.
  const WordStyles styles = fib->format.word97 ? WordStyles(binTable(fib->styles), fib->format) : WordStyles();
  TextReader(*fib, streams.main, characterTable, paragraphTable, styles, pieces, text).read();
}

bool readWordDocument(CompoundFile& file, DocumentText& text) {
  std::unique_ptr<DocumentBytes> main = file.stream("WordDocument");
  if (!main) return false;
  std::unique_ptr<DocumentBytes> table0 = file.stream("0Table");
  std::unique_ptr<DocumentBytes> table1 = file.stream("1Table");
  readWordText({*main, table0.get(), table1.get()}, text);
  file.readSummary(text);
  return true;
}

}  // namespace kolp
