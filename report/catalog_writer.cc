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

// The entry line of a name and a description too long for the room of an entry line (which
// only a caller other than the cleaner can give): the name and its colon, then the
// description with its line end, in two writes.
void writeLongEntryLine(Runtime& rt, const Text& candidateName, const Text& description) {
  rt.atStep(7290);  // join the name and the colon
  Text head = withColon(candidateName);
  rt.atStep(7300);  // write the entry line
  rt.files.writeText(catalogFile, head);
  rt.files.writeLine(catalogFile, description);
}

// Room for the widest entry line the cleaner makes (12 + 1 + 65 characters and CR LF), and
// for somewhat wider ones.
constexpr std::size_t entryLineRoom = 128;

bool fitsEntryLineRoom(const Text& candidateName, std::string_view description) {
  return candidateName.bytes().size() + 1 + description.size() + 2 <= entryLineRoom;
}

// The entry line, name, colon, description and CR LF, made in `lineRoom` and written in one
// write: the same bytes, and so the same block writes, as the name and colon written first.
void writeEntryLine(Runtime& rt, const Text& candidateName, std::string_view description,
                    Text& lineRoom) {
  rt.atStep(7290);  // join the name and the colon
  const std::string& name = candidateName.bytes();
  char line[entryLineRoom];
  std::size_t length = name.copy(line, name.size());
  line[length++] = ':';
  length += description.copy(line + length, description.size());
  line[length++] = '\r';
  line[length++] = '\n';
  lineRoom.assign(std::string_view(line, length));
  rt.atStep(7300);  // write the entry line
  rt.files.writeText(catalogFile, lineRoom);
}

}  // namespace

void writeCatalogEntry(ProgramState& state, Runtime& rt, const Text& candidateName,
                       const Text& description) {
  if (fitsEntryLineRoom(candidateName, description.bytes())) {
    Text lineRoom;
    writeEntryLine(rt, candidateName, description.bytes(), lineRoom);
  } else {
    writeLongEntryLine(rt, candidateName, description);
  }
  countEntry(state, rt);
}

void writeCatalogEntry(ProgramState& state, Runtime& rt, const Text& candidateName,
                       std::string_view description, Text& lineRoom) {
  if (fitsEntryLineRoom(candidateName, description)) [[likely]] {
    writeEntryLine(rt, candidateName, description, lineRoom);
  } else {
    writeLongEntryLine(rt, candidateName, Text(description));
  }
  countEntry(state, rt);
}

}  // namespace kolp
