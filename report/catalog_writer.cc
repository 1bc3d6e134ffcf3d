#include "report/catalog_writer.h"

#include <string>
#include <string_view>

namespace kolp {

namespace {

// Four header lines and 56 entries make a page.
constexpr int linesPerPage = 60;
constexpr int headerLines = 4;
constexpr int formFeed = 12;

// The four lines of a page header, " ", " ", the header line and " ", each with its CR LF,
// made as one text to be written in one write: the same bytes as the four lines written one
// by one. The header line is the stem, six blanks, "Page " and the page number with its
// sign position.
Text headerLinesOf(const Text& headerStem, int pageNumber) {
  const Text number = numberText(pageNumber);
  constexpr std::string_view before = " \r\n \r\n";
  constexpr std::string_view page = "      Page ";
  constexpr std::string_view after = "\r\n \r\n";
  std::string lines;
  lines.reserve(before.size() + headerStem.bytes().size() + page.size() + number.bytes().size() +
                after.size());
  lines.append(before).append(headerStem.bytes()).append(page).append(number.bytes()).append(after);
  return Text(lines);
}

}  // namespace

void startCatalog(ProgramState& state, Runtime& rt) {
  rt.atStep(2190);  // create CATALOG as file 2
  rt.files.openOutput(catalogFile, "CATALOG");
  writePageHeader(state, rt);
}

void finishCatalog(Runtime& rt) { rt.files.markComplete(catalogFile); }

void writePageHeader(ProgramState& state, Runtime& rt) {
  rt.atStep(6100);  // count the page and build its header line
  ++state.pageNumber;
  Text lines = headerLinesOf(state.headerStem, state.pageNumber);
  rt.atStep(6110);  // write the four header lines
  rt.files.writeText(catalogFile, lines);
  state.pageLineCount = headerLines;
}

void startNewPage(ProgramState& state, Runtime& rt) {
  rt.atStep(6090);  // the form-feed line ends the full page
  rt.files.writeLine(catalogFile, charOf(formFeed));
  writePageHeader(state, rt);
}

namespace {

// What follows the writing of an entry line: the line is counted on its page, a full page
// breaks at once, and the count of indexed files is shown on row 7.
void countEntry(ProgramState& state, Runtime& rt) {
  static const Text filesIndexedWords(" Files Indexed");
  rt.atStep(7310);  // count the line; a full page breaks at once, even after the last entry
  ++state.pageLineCount;
  if (state.pageLineCount == linesPerPage) startNewPage(state, rt);
  rt.atStep(7320);  // the count of indexed files on the screen
  ++state.filesIndexed;
  rt.console.moveCursor(7, 28);
  rt.console.printCountField(state.filesIndexed);
  rt.console.printLine(filesIndexedWords);
}

}  // namespace

void writeCatalogEntry(ProgramState& state, Runtime& rt, const Text& candidateName,
                       const Text& description) {
  rt.atStep(7290);  // join the name and the colon
  Text head = candidateName + ":";
  rt.atStep(7300);  // write the entry line
  rt.files.writeText(catalogFile, head);
  rt.files.writeLine(catalogFile, description);
  countEntry(state, rt);
}

}  // namespace kolp
