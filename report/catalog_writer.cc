#include "report/catalog_writer.h"

#include <string>
#include <string_view>

namespace kolp {

namespace {

// Four header lines and 56 entries make a page.
constexpr int linesPerPage = 60;
constexpr int headerLines = 4;
constexpr int formFeed = 12;

// The name followed by its colon, made in one go: a candidate name of at most 12 characters
// and the colon fit in the text's own small room, so no memory is taken for it.
Text withColon(const Text& name) {
  constexpr std::size_t joinedRoom = 32;
  const std::string& bytes = name.bytes();
  if (bytes.size() >= joinedRoom) return name + ":";
  char joined[joinedRoom];
  bytes.copy(joined, bytes.size());
  joined[bytes.size()] = ':';
  return Text(std::string_view(joined, bytes.size() + 1));
}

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
  static const Text filesIndexedWords(" Files Indexed");
  rt.atStep(7290);  // join the name and the colon
  Text head = withColon(candidateName);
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
  rt.console.printLine(filesIndexedWords);
}

}  // namespace kolp
