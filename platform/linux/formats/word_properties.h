#pragma once
// The properties of a Word document's text that decide what of it is read: of characters,
// whether they are hidden or deleted by a tracked change, and in Word 6/95 the language whose
// code page their bytes are in; of paragraphs, whether they are a table's and end its row.
// Each is set by a property modifier (a sprm) in a list of them (a grpprl), found in the pages
// of character and paragraph properties (FKPs: 512 bytes each in WordDocument, listed by a bin
// table), for characters in the piece table as well, and in the styles of the style sheet
// (STSH) that a paragraph or a run names, each based on another. A list cut short or a page or
// a style that makes no sense gives what could be read of it, or no property.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/linux/formats/document_bytes.h"
#include "platform/linux/formats/word_lines.h"

namespace kolp {

using WordBytes = std::span<const std::uint8_t>;

// How the modifiers are written: Word 97 and later give each a two-byte code that tells its
// operand's size; Word 6/95 a one-byte code whose operand's size is known for each. A Far East
// Word 6 (its header's magic number 0xA697 to 0xA699) gives codes 111 to 113 two-byte operands.
struct WordFormat {
  bool word97 = true;
  bool farEastCodes = false;
};

struct CharacterProperties {
  std::optional<bool> vanish;             // hidden text
  std::optional<bool> deleted;            // deleted by a tracked change
  std::optional<std::uint16_t> language;  // Word 6/95: the language of the text's code page
  bool leftOut() const { return vanish.value_or(false) || deleted.value_or(false); }
};

class WordStyles;

// The modifiers of a grpprl that concern characters, applied over `properties`: a character
// style the list names (with `styles`) over them, a property that is the style's (0x80) kept, one
// that is not the style's (0x81) turned.
void applyCharacterModifiers(WordBytes grpprl, WordFormat format, CharacterProperties& properties,
                             const WordStyles* styles = nullptr);
// A piece's one modifier written in its property word (its prm) when that is no index into
// the piece table's lists (bit 0 clear): its code is a Word 6 code in either format.
void applyPieceModifier(std::uint16_t prm, CharacterProperties& properties);
// What the paragraph of these modifiers is.
ParagraphPlace paragraphPlaceOf(WordBytes grpprl, WordFormat format);

// The style sheet: the character properties each style gives, its own over those of the style
// it is based on (a chain of at most eight), for a paragraph of that style or a run that names
// it. A style sheet that cannot be read has no styles, and every style gives no properties.
class WordStyles {
 public:
  WordStyles() = default;
  WordStyles(std::vector<std::uint8_t> styleSheet, WordFormat format);
  CharacterProperties characterProperties(std::uint16_t style) const;

 private:
  struct Style {
    std::uint16_t base = 0x0FFF;  // the style it is based on, or none
    WordBytes characters;         // its character modifiers
  };
  CharacterProperties resolve(std::uint16_t style, int depth) const;

  WordFormat format_;
  std::vector<std::uint8_t> bytes_;
  std::vector<Style> styles_;
  mutable std::vector<std::optional<CharacterProperties>> resolved_;
};

// The runs of one kind of property, found by the place of their bytes in WordDocument (an fc).
class PropertyPages {
 public:
  enum class Kind { character, paragraph };
  // The bin table as read from its stream: the fc where each page's runs begin, one more than
  // there are pages, then each page's number.
  PropertyPages(DocumentBytes& main, WordBytes binTable, WordFormat format, Kind kind);

  struct Run {
    WordBytes grpprl;        // its modifiers, valid until the next call; empty when it has none
    std::uint32_t end;       // the fc where the run ends, always after the one asked for
    std::uint16_t style = 0;  // a paragraph's style (0, the Normal style, when it names none)
  };
  // The run that holds the byte at `fc`.
  Run at(std::uint32_t fc);

 private:
  bool load(std::uint32_t pageNumber);
  Run runOf(int run, int runs, std::uint32_t end) const;

  DocumentBytes& main_;
  WordFormat format_;
  Kind kind_;
  std::vector<std::uint32_t> fcs_;
  std::vector<std::uint32_t> pages_;
  std::array<std::uint8_t, 512> page_{};
  std::optional<std::uint32_t> loaded_;  // the number of the page in page_, if it is whole
  int pagesRead_ = 0;
};

}  // namespace kolp
