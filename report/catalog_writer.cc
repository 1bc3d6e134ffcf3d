#include "report/catalog_writer.h"

namespace kolp {

namespace {

// Four header lines and 56 entries make a page.
constexpr int linesPerPage = 60;
constexpr int headerLines = 4;
constexpr int formFeed = 12;

}  // namespace

void startCatalog(ProgramState& state, Runtime& rt) {
  rt.atStep(2190);  // create CATALOG as file 2
  rt.files.openOutput(catalogFile, "CATALOG");
  writePageHeader(state, rt);
}

void writePageHeader(ProgramState& state, Runtime& rt) {
  rt.atStep(6100);  // count the page and build its header line
  ++state.pageNumber;
  Text headerLine = state.headerStem + "      " + "Page " + numberText(state.pageNumber);
  rt.atStep(6110);  // write the four header lines
  rt.files.writeLine(catalogFile, " ");
  rt.files.writeLine(catalogFile, " ");
  rt.files.writeLine(catalogFile, headerLine);
  rt.files.writeLine(catalogFile, " ");
  state.pageLineCount = headerLines;
}

void startNewPage(ProgramState& state, Runtime& rt) {
  rt.atStep(6090);  // the form-feed line ends the full page
  rt.files.writeLine(catalogFile, charOf(formFeed));
  writePageHeader(state, rt);
}

void writeCatalogEntry(ProgramState& state, Runtime& rt, const Text& candidateName,
                       const Text& description) {
  rt.atStep(7290);  // join the name and the colon
  Text head = candidateName + ":";
  rt.atStep(7300);  // write the entry line
  rt.files.writeText(catalogFile, head);
  rt.files.writeLine(catalogFile, description);
  rt.atStep(7310);  // count the line; a full page breaks at once, even after the last entry
  ++state.pageLineCount;
  if (state.pageLineCount == linesPerPage) startNewPage(state, rt);
  rt.atStep(7320);  // the count of indexed files on the screen
  ++state.filesIndexed;
  rt.console.moveCursor(7, 28);
  rt.console.printCountField(state.filesIndexed);
  rt.console.printLine(" Files Indexed");
}

}  // namespace kolp
