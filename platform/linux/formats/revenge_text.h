#pragma once
// The text of a document that one of the librevenge libraries reads (WordPerfect, Works, Write,
// Word for DOS, the Macintosh word processors, StarOffice, AbiWord, Pages), collected from the
// calls the library makes as it reads: one line a paragraph or list item, a line break ends a
// line, a tab and a space are blanks; a table row is one line, its cells joined by a tab (the
// paragraphs of one cell by a blank); a paragraph inside another (in a text box) ends the
// outer one's line so far and gives lines of its own. Headers, footers, notes, comments and
// hidden text (a span or paragraph with text:display "none") give nothing, nor do fields
// (page numbers, dates). The libraries give deleted tracked changes to no one: what they
// report is the document's text as it stands.
//
// The document's metadata gives the properties: dc:subject the subject; dc:title the title,
// or else librevenge:descriptive-name (WordPerfect's document summary); a title that is the
// name of a file on a PC is no title.
//
// Once the text holds all the search can read, the collector throws TextCollected from the
// library's call, once, which ends the library's reading there: each library either catches
// it and gives up the rest (and answers that it failed, though the text is had) or lets it
// through; the calls it makes as it winds up are taken and do nothing.

#include <librevenge/librevenge.h>

#include <string>
#include <vector>

#include "platform/linux/formats/document_text.h"

namespace kolp {

// Thrown through a library once the text is full: not an error, the end of the reading.
struct TextCollected {};

class TextCollector : public librevenge::RVNGTextInterface {
 public:
  // `wordPerfect`: the text comes from libwpd, which gives WordPerfect's stand-alone accents
  // and apostrophes as combining marks; they are turned back into the spacing characters
  // they were.
  TextCollector(DocumentText& text, bool wordPerfect = false) : text_(text), wordPerfect_(wordPerfect) {}

  // True once the collector has ended the reading because the text is full.
  bool collected() const { return text_.full(); }

  void setDocumentMetaData(const librevenge::RVNGPropertyList& properties) override;
  void startDocument(const librevenge::RVNGPropertyList&) override {}
  void endDocument() override;
  void definePageStyle(const librevenge::RVNGPropertyList&) override {}
  void defineEmbeddedFont(const librevenge::RVNGPropertyList&) override {}
  void openPageSpan(const librevenge::RVNGPropertyList&) override {}
  void closePageSpan() override {}
  void openHeader(const librevenge::RVNGPropertyList&) override { ++leftOut_; }
  void closeHeader() override { endLeftOut(); }
  void openFooter(const librevenge::RVNGPropertyList&) override { ++leftOut_; }
  void closeFooter() override { endLeftOut(); }

  void defineParagraphStyle(const librevenge::RVNGPropertyList&) override {}
  void openParagraph(const librevenge::RVNGPropertyList& properties) override { openParagraphLike(properties); }
  void closeParagraph() override { closeParagraphLike(); }
  void defineCharacterStyle(const librevenge::RVNGPropertyList&) override {}
  void openSpan(const librevenge::RVNGPropertyList& properties) override;
  void closeSpan() override;
  void openLink(const librevenge::RVNGPropertyList&) override {}
  void closeLink() override {}
  void defineSectionStyle(const librevenge::RVNGPropertyList&) override {}
  void openSection(const librevenge::RVNGPropertyList&) override {}
  void closeSection() override {}

  void insertTab() override { append(" "); }
  void insertSpace() override { append(" "); }
  void insertText(const librevenge::RVNGString& text) override;
  void insertLineBreak() override;
  void insertField(const librevenge::RVNGPropertyList&) override {}

  void openOrderedListLevel(const librevenge::RVNGPropertyList&) override {}
  void openUnorderedListLevel(const librevenge::RVNGPropertyList&) override {}
  void closeOrderedListLevel() override {}
  void closeUnorderedListLevel() override {}
  void openListElement(const librevenge::RVNGPropertyList& properties) override { openParagraphLike(properties); }
  void closeListElement() override { closeParagraphLike(); }

  void openFootnote(const librevenge::RVNGPropertyList&) override { ++leftOut_; }
  void closeFootnote() override { endLeftOut(); }
  void openEndnote(const librevenge::RVNGPropertyList&) override { ++leftOut_; }
  void closeEndnote() override { endLeftOut(); }
  void openComment(const librevenge::RVNGPropertyList&) override { ++leftOut_; }
  void closeComment() override { endLeftOut(); }
  void openTextBox(const librevenge::RVNGPropertyList&) override {}
  void closeTextBox() override {}

  void openTable(const librevenge::RVNGPropertyList&) override {}
  void openTableRow(const librevenge::RVNGPropertyList&) override;
  void closeTableRow() override;
  void openTableCell(const librevenge::RVNGPropertyList&) override;
  void closeTableCell() override;
  void insertCoveredTableCell(const librevenge::RVNGPropertyList&) override {}
  void closeTable() override {}

  void openFrame(const librevenge::RVNGPropertyList&) override {}
  void closeFrame() override {}
  void insertBinaryObject(const librevenge::RVNGPropertyList&) override {}
  void insertEquation(const librevenge::RVNGPropertyList&) override {}
  void openGroup(const librevenge::RVNGPropertyList&) override {}
  void closeGroup() override {}
  void defineGraphicStyle(const librevenge::RVNGPropertyList&) override {}
  void drawRectangle(const librevenge::RVNGPropertyList&) override {}
  void drawEllipse(const librevenge::RVNGPropertyList&) override {}
  void drawPolygon(const librevenge::RVNGPropertyList&) override {}
  void drawPolyline(const librevenge::RVNGPropertyList&) override {}
  void drawPath(const librevenge::RVNGPropertyList&) override {}
  void drawConnector(const librevenge::RVNGPropertyList&) override {}

 private:
  // A table row being read: its cells so far, and the cell open now.
  struct Row {
    std::vector<std::string> cells;
    std::string cell;
    bool inCell = false;
  };

  void openParagraphLike(const librevenge::RVNGPropertyList& properties);
  void closeParagraphLike();
  void endLeftOut();
  void append(std::string_view utf8);
  void endLine();
  void keep(std::string_view line);
  bool leftOut() const { return leftOut_ > 0 || hiddenSpans_ > 0; }

  DocumentText& text_;
  bool wordPerfect_;
  int leftOut_ = 0;      // headers, footers, notes, comments and hidden paragraphs open
  int hiddenSpans_ = 0;  // hidden spans open
  // The paragraphs open now, the innermost last.
  struct Paragraph {
    bool hidden = false;
    bool heldOthers = false;  // a paragraph inside it gave lines
  };
  std::vector<bool> spans_;  // of each open span, whether it is hidden
  std::vector<Paragraph> paragraphs_;
  std::vector<Row> rows_;         // the table rows open, the innermost last
  std::string line_;
};

// WordPerfect's stand-alone accents, which libwpd gives as combining marks (its charset 1,9,
// the comma above, as U+0313), as the spacing accents or the apostrophe they stand for; bytes
// that make no character, as the replacement character (as the collector keeps all text).
std::string wordPerfectSpacingAccents(std::string_view utf8);

}  // namespace kolp
