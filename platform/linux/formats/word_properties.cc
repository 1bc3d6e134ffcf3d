#include "platform/linux/formats/word_properties.h"

#include <algorithm>

#include "platform/linux/formats/document_limits.h"

namespace kolp {

namespace {

constexpr std::size_t pageSize = 512;
constexpr std::size_t pageEnd = pageSize - 1;  // the last byte counts the page's runs

std::uint16_t le16(WordBytes bytes, std::size_t at) {
  return at + 2 <= bytes.size() ? static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8) : 0;
}

std::uint32_t le32(WordBytes bytes, std::size_t at) {
  if (at + 4 > bytes.size()) return 0;
  return static_cast<std::uint32_t>(bytes[at]) | static_cast<std::uint32_t>(bytes[at + 1]) << 8 |
         static_cast<std::uint32_t>(bytes[at + 2]) << 16 | static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

// The operand sizes of Word 6/95's codes: a count of bytes, or one of these.
constexpr signed char withLength = -1;       // a length byte, then that many bytes
constexpr signed char tableDefinition = -2;  // a two-byte length, one more than the bytes after it

constexpr std::array<signed char, 256> word6OperandSizes() {
  std::array<signed char, 256> sizes{};
  sizes.fill(withLength);  // so is every code of no known size
  struct Codes {
    int first, last;
    signed char size;
  };
  constexpr Codes known[] = {
      {0, 0, 0},     {2, 2, 2},     {4, 11, 1},    {13, 14, 1},   {16, 19, 2},   {20, 20, 4},    {21, 22, 2},
      {24, 25, 1},   {26, 28, 2},   {29, 29, 1},   {30, 36, 2},   {37, 37, 1},   {38, 43, 2},    {44, 44, 1},
      {45, 49, 2},   {50, 51, 1},   {52, 52, 0},   {65, 67, 1},   {69, 69, 2},   {70, 70, 4},    {71, 71, 1},
      {72, 72, 2},   {73, 73, 3},   {75, 75, 1},   {80, 80, 2},   {83, 83, 0},   {85, 92, 1},    {93, 93, 2},
      {94, 94, 1},   {95, 95, 3},   {96, 97, 2},   {98, 98, 1},   {99, 99, 2},   {100, 100, 1},  {101, 101, 2},
      {102, 102, 1}, {104, 104, 1}, {107, 107, 2}, {109, 110, 2}, {117, 119, 1}, {121, 124, 2},  {131, 132, 1},
      {136, 137, 3}, {138, 139, 1}, {140, 141, 2}, {142, 143, 1}, {144, 145, 2}, {146, 147, 1},  {148, 149, 2},
      {150, 153, 1}, {154, 157, 2}, {158, 159, 1}, {160, 161, 2}, {162, 162, 1}, {163, 163, 0},  {164, 171, 2},
      {182, 184, 2}, {185, 186, 1}, {187, 187, 12}, {189, 189, 2}, {190, 190, tableDefinition}, {192, 192, 4},
      {193, 193, 5}, {194, 194, 4}, {195, 195, 2}, {196, 196, 4}, {197, 198, 2}, {199, 199, 5},  {200, 200, 4},
  };
  for (const Codes& codes : known) {
    for (int code = codes.first; code <= codes.last; ++code) sizes[static_cast<std::size_t>(code)] = codes.size;
  }
  return sizes;
}

constexpr std::array<signed char, 256> word6Sizes = word6OperandSizes();

// The codes of the properties read here.
namespace word97 {
constexpr std::uint16_t deleted = 0x0800;
constexpr std::uint16_t vanish = 0x083C;
constexpr std::uint16_t characterStyle = 0x4A30;
constexpr std::uint16_t inTable = 0x2416;
constexpr std::uint16_t rowEnd = 0x2417;
constexpr std::uint16_t innerCell = 0x244B;    // a cell of a table inside a cell
constexpr std::uint16_t innerRowEnd = 0x244C;
constexpr std::uint16_t tableDepth = 0x6649;
constexpr std::uint16_t changeTabs = 0xC615;
constexpr std::uint16_t defineTable = 0xD608;
constexpr std::uint16_t defineTable10 = 0xD606;
}  // namespace word97
namespace word6 {
constexpr std::uint16_t inTable = 24;
constexpr std::uint16_t rowEnd = 25;
constexpr std::uint16_t changeTabs = 23;
constexpr std::uint16_t deleted = 65;
constexpr std::uint16_t characterStyle = 80;
constexpr std::uint16_t vanish = 92;
constexpr std::uint16_t language = 97;
}  // namespace word6

// The size of an operand that begins with its own length, at the start of `rest`; nothing when
// `rest` ends before the length does.
std::optional<std::size_t> lengthOperandSize(WordBytes rest, bool tabs, bool twoByteLength) {
  if (twoByteLength) {
    if (rest.size() < 2) return std::nullopt;
    const std::uint16_t count = le16(rest, 0);
    return 2 + (count > 0 ? count - 1u : 0u);
  }
  if (rest.empty()) return std::nullopt;
  // A tab change of 255 bytes or more gives its deleted and added tab stops' counts instead.
  if (tabs && rest[0] == 255) {
    if (rest.size() < 2) return std::nullopt;
    const std::size_t added = 2 + 4 * std::size_t{rest[1]};
    if (added >= rest.size()) return std::nullopt;
    return added + 1 + 3 * std::size_t{rest[added]};
  }
  return 1 + std::size_t{rest[0]};
}

std::optional<std::size_t> operandSize(std::uint16_t code, WordFormat format, WordBytes rest) {
  if (format.word97) {
    switch (code >> 13) {
      case 0:
      case 1:
        return 1;
      case 2:
      case 4:
      case 5:
        return 2;
      case 3:
        return 4;
      case 7:
        return 3;
      default:
        return lengthOperandSize(rest, code == word97::changeTabs,
                                 code == word97::defineTable || code == word97::defineTable10);
    }
  }
  if (format.farEastCodes && code >= 111 && code <= 113) return 2;
  const signed char size = word6Sizes[code];
  if (size >= 0) return static_cast<std::size_t>(size);
  return lengthOperandSize(rest, code == word6::changeTabs, size == tableDefinition);
}

// Hands each modifier of a grpprl to `take`, up to the first whose operand runs past its end.
template <typename Take>
void forEachModifier(WordBytes grpprl, WordFormat format, Take take) {
  const std::size_t codeSize = format.word97 ? 2 : 1;
  std::size_t at = 0;
  while (at + codeSize <= grpprl.size()) {
    const std::uint16_t code = format.word97 ? le16(grpprl, at) : grpprl[at];
    const WordBytes rest = grpprl.subspan(at + codeSize);
    const std::optional<std::size_t> size = operandSize(code, format, rest);
    if (!size || *size > rest.size()) return;
    take(code, rest.first(*size));
    at += codeSize + *size;
  }
}

// A property that is on (1), off (0), the style's as it stands (0x80) or not the style's (0x81);
// any other value leaves it as it is.
void setToggle(std::optional<bool>& property, std::uint8_t value) {
  if (value == 0 || value == 1) property = value == 1;
  if (value == 0x81) property = !property.value_or(false);
}

// The properties a style sets, over those set before it.
void applyOver(CharacterProperties& properties, const CharacterProperties& style) {
  if (style.vanish) properties.vanish = style.vanish;
  if (style.deleted) properties.deleted = style.deleted;
  if (style.language) properties.language = style.language;
}

constexpr int maxStyleChain = 8;

}  // namespace

void applyCharacterModifiers(WordBytes grpprl, WordFormat format, CharacterProperties& properties,
                             const WordStyles* styles) {
  forEachModifier(grpprl, format, [&](std::uint16_t code, WordBytes operand) {
    if (operand.empty()) return;
    if (code == (format.word97 ? word97::deleted : word6::deleted)) setToggle(properties.deleted, operand[0]);
    if (code == (format.word97 ? word97::vanish : word6::vanish)) setToggle(properties.vanish, operand[0]);
    if (!format.word97 && code == word6::language && operand.size() == 2) properties.language = le16(operand, 0);
    if (styles != nullptr && code == (format.word97 ? word97::characterStyle : word6::characterStyle) &&
        operand.size() == 2) {
      applyOver(properties, styles->characterProperties(le16(operand, 0)));
    }
  });
}

void applyPieceModifier(std::uint16_t prm, CharacterProperties& properties) {
  if ((prm & 1) != 0) return;
  const int code = (prm >> 1) & 0x7F;
  const std::uint8_t value = static_cast<std::uint8_t>(prm >> 8);
  if (code == word6::deleted) setToggle(properties.deleted, value);
  if (code == word6::vanish) setToggle(properties.vanish, value);
}

// The style sheet: its header's length and the header (the count of styles and the length of
// each style's fixed part among what it holds), then each style: its length (0 for none) and
// its fixed part (its kind, paragraph 1 or character 2, in the low 4 bits of its second word and
// the style it is based on in the 12 above; the count of its property lists in the low 4 bits
// of its third), its name (Word 97: a count of UTF-16 units, the units and a 0; Word 6/95: a
// count of bytes, the bytes and a 0), and its property lists, each a length and the list, on
// an even place: a paragraph style's paragraph properties (its style first) and then its
// character properties, a character style's character properties.
WordStyles::WordStyles(std::vector<std::uint8_t> styleSheet, WordFormat format)
    : format_(format), bytes_(std::move(styleSheet)) {
  const WordBytes sheet(bytes_);
  const std::size_t header = le16(sheet, 0);
  const std::size_t count = le16(sheet, 2);
  const std::size_t fixedPart = le16(sheet, 4);
  std::size_t at = 2 + header;
  for (std::size_t i = 0; i < count && at + 2 <= sheet.size(); ++i) {
    const std::size_t length = le16(sheet, at);
    const WordBytes style = sheet.subspan(at + 2, std::min(length, sheet.size() - at - 2));
    at += 2 + length;
    Style read;
    if (style.size() >= fixedPart && fixedPart >= 6) {
      const int kind = le16(style, 2) & 0x0F;
      read.base = le16(style, 2) >> 4;
      const int lists = le16(style, 4) & 0x0F;
      std::size_t next = fixedPart;
      next += format.word97 ? 2 + 2 * std::size_t{le16(style, next)} + 2 : 1 + std::size_t{next < style.size() ? style[next] : 0u} + 1;
      for (int list = 0; list < lists; ++list) {
        next += next % 2;
        if (next + 2 > style.size()) break;
        const std::size_t listLength = le16(style, next);
        const WordBytes modifiers = style.subspan(next + 2, std::min(listLength, style.size() - next - 2));
        next += 2 + listLength;
        // A paragraph style's second list, a character style's first.
        if ((kind == 1 && list == 1) || (kind == 2 && list == 0)) read.characters = modifiers;
      }
    }
    styles_.push_back(read);
  }
  resolved_.resize(styles_.size());
}

CharacterProperties WordStyles::characterProperties(std::uint16_t style) const { return resolve(style, 0); }

CharacterProperties WordStyles::resolve(std::uint16_t style, int depth) const {
  if (style >= styles_.size() || depth > maxStyleChain) return {};
  if (resolved_[style]) return *resolved_[style];
  CharacterProperties properties = resolve(styles_[style].base, depth + 1);
  applyCharacterModifiers(styles_[style].characters, format_, properties);
  // Only a whole chain is kept: one cut by the depth is resolved afresh from its own start.
  if (depth == 0) resolved_[style] = properties;
  return properties;
}

ParagraphPlace paragraphPlaceOf(WordBytes grpprl, WordFormat format) {
  ParagraphPlace place;
  forEachModifier(grpprl, format, [&](std::uint16_t code, WordBytes operand) {
    if (operand.empty()) return;
    const bool on = operand[0] != 0;
    if (format.word97) {
      if (code == word97::inTable || code == word97::innerCell || code == word97::innerRowEnd) place.inTable |= on;
      if (code == word97::tableDepth) place.inTable |= le32(operand, 0) > 0;
      if (code == word97::rowEnd) place.rowEnd = on;
    } else {
      if (code == word6::inTable) place.inTable = on;
      if (code == word6::rowEnd) place.rowEnd = on;
    }
  });
  place.inTable |= place.rowEnd;
  return place;
}

PropertyPages::PropertyPages(DocumentBytes& main, WordBytes binTable, WordFormat format, Kind kind)
    : main_(main), format_(format), kind_(kind) {
  const std::size_t numberSize = format.word97 ? 4 : 2;
  if (binTable.size() < 4) return;
  const std::size_t pages = (binTable.size() - 4) / (4 + numberSize);
  for (std::size_t i = 0; i <= pages; ++i) fcs_.push_back(le32(binTable, 4 * i));
  for (std::size_t i = 0; i < pages; ++i) {
    const std::size_t at = 4 * (pages + 1) + numberSize * i;
    // Word 97's page numbers are 22 bits.
    pages_.push_back(format.word97 ? le32(binTable, at) & 0x3FFFFF : le16(binTable, at));
  }
}

bool PropertyPages::load(std::uint32_t pageNumber) {
  if (loaded_ == pageNumber) return true;
  loaded_.reset();
  if (pagesRead_ >= maxWordPropertyPages) return false;
  ++pagesRead_;
  std::optional<std::size_t> got = main_.readAt(std::uint64_t{pageNumber} * pageSize, page_);
  if (!got || *got != pageSize) return false;
  loaded_ = pageNumber;
  return true;
}

PropertyPages::Run PropertyPages::at(std::uint32_t fc) {
  constexpr std::uint32_t last = UINT32_MAX;
  const auto after = std::upper_bound(fcs_.begin(), fcs_.end(), fc);
  if (pages_.empty() || after == fcs_.end()) return {{}, last};
  if (after == fcs_.begin()) return {{}, fcs_.front()};
  const std::size_t index = static_cast<std::size_t>(after - fcs_.begin()) - 1;
  // A bin table out of order still moves on past `fc`.
  const std::uint32_t pageRunsEnd = std::max(*after, fc + 1);
  if (!load(pages_[index])) return {{}, pageRunsEnd};
  const int runs = page_[pageEnd];
  const std::size_t entrySize = kind_ == Kind::character ? 1 : format_.word97 ? 13 : 7;
  if (runs == 0 || 4 * std::size_t(runs + 1) + entrySize * std::size_t(runs) > pageEnd) return {{}, pageRunsEnd};
  const WordBytes runFcs(page_);
  for (int run = 0; run < runs; ++run) {
    const std::uint32_t start = le32(runFcs, 4 * std::size_t(run));
    const std::uint32_t end = le32(runFcs, 4 * std::size_t(run + 1));
    if (start <= fc && fc < end) return runOf(run, runs, end);
  }
  const std::uint32_t first = le32(runFcs, 0);
  return {{}, fc < first ? first : pageRunsEnd};
}

// A run's modifiers are at twice the offset its entry gives (none for 0): a character run's
// after their length byte, a paragraph run's after their length in words and the paragraph's
// style (Word 97: a length of 0 is followed by the real one; the length counts its own byte).
PropertyPages::Run PropertyPages::runOf(int run, int runs, std::uint32_t end) const {
  const std::size_t entries = 4 * std::size_t(runs + 1);
  const std::size_t entrySize = kind_ == Kind::character ? 1 : format_.word97 ? 13 : 7;
  std::size_t start = 2 * std::size_t{page_[entries + entrySize * std::size_t(run)]};
  if (start == 0 || start >= pageEnd) return {{}, end};
  std::size_t length = page_[start];
  ++start;
  std::uint16_t style = 0;
  if (kind_ == Kind::paragraph) {
    if (!format_.word97) {
      length *= 2;
    } else if (length == 0) {
      if (start >= pageEnd) return {{}, end};
      length = 2 * std::size_t{page_[start++]};
    } else {
      length = 2 * length - 1;
    }
    if (length < 2 || start + 2 > pageEnd) return {{}, end};
    style = le16(WordBytes(page_), start);
    start += 2;
    length -= 2;
  }
  if (start >= pageEnd) return {{}, end, style};
  return {WordBytes(page_).subspan(start, std::min(length, pageEnd - start)), end, style};
}

}  // namespace kolp
