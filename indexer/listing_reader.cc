#include "indexer/listing_reader.h"

#include <algorithm>
#include <string_view>

#include "dos_names/long_name_column.h"
#include "runtime/screen_scheme.h"
#include "indexer/description_finder.h"
#include "indexer/file_admission.h"
#include "report/catalog_writer.h"

namespace kolp {

namespace {

void setUpPass(ProgramState& state, Runtime& rt) {
  rt.atStep(2160);  // a clean screen in the chosen colours
  rt.console.clearScreen();
  setUpScreen(state, rt);
  rt.atStep(2170);  // the title
  rt.console.moveCursor(3, 20);
  rt.console.printLine(state.titleText);
  rt.atStep(2180);  // close all files and open the listing as file 3
  rt.files.closeAll();
  rt.files.openInput(listingFile, "DIRLIST");
  // The listing is opened first, so a run without DIRLIST leaves an old CATALOG untouched.
  startCatalog(state, rt);
}

void showLineCount(ProgramState& state, Runtime& rt) {
  static const Text linesProcessedWords(" Directory File Lines Processed");
  rt.atStep(2230);  // count the line and show the count
  state.linesProcessed += 1;
  rt.console.moveCursor(5, 20);
  rt.console.printCountField(state.linesProcessed);
  rt.console.printLine(linesProcessedWords);
}

constexpr std::size_t nameFieldWidth = 12;

std::string_view nameFieldOf(const Text& listingLine) {
  return std::string_view(listingLine.bytes()).substr(0, nameFieldWidth);
}

// Summary lines begin with two blanks and are not counted.
bool isSummaryLine(std::string_view nameField) { return nameField.substr(0, 2) == "  "; }

// Header lines start with one blank, the entries of the directory and its parent with a dot;
// neither names a file. An empty line names none either.
bool namesAFile(std::string_view nameField) {
  if (nameField.empty()) return false;
  return !(nameField.front() == ' ' || nameField.front() == '.');
}

constexpr std::size_t nameColumns = 8;
constexpr std::size_t extensionColumns = 3;

// The first 8 characters of the field, ".", and its last 3, made in one go; a field of
// any length makes a name of at most 12.
Text candidateNameFrom(std::string_view field) {
  std::size_t extension = std::min(field.size(), extensionColumns);
  std::size_t length = std::min(field.size(), nameColumns);
  char name[nameColumns + 1 + extensionColumns];
  field.copy(name, length);
  name[length++] = '.';
  field.substr(field.size() - extension).copy(name + length, extension);
  return Text(std::string_view(name, length + extension));
}

// The file a line that names one names: the candidate name of its name field, and the long
// name the line gives, if it gives one as kolpent writes it; a listing made by DOS gives none.
ListedFile listedFileOf(const Text& listingLine) {
  std::optional<std::string_view> longName = longNameOnLine(listingLine.bytes());
  return {candidateNameFrom(nameFieldOf(listingLine)), std::string(longName.value_or(std::string_view()))};
}

// A field of a name as the directory command lays it out: the characters of the name (no
// blank or control character among them), then blanks to the end of the field.
bool isLeftAlignedName(std::string_view field) {
  const std::size_t end = std::min(field.find(' '), field.size());
  for (std::size_t i = 0; i < end; ++i) {
    const auto code = static_cast<unsigned char>(field[i]);
    if (code < 32 || code == 127) return false;
  }
  return field.find_first_not_of(' ', end) == std::string_view::npos;
}

// What the pass makes of the form of the listing it reads: once one line is an entry as the
// directory command writes it, the listing is understood, whatever else it holds; a listing
// of nothing but the lines around the entries (an empty directory's) is understood too.
class ListingForm {
 public:
  void take(std::string_view listingLine) {
    if (entrySeen_) return;
    if (isEntryLine(listingLine)) {
      entrySeen_ = true;
    } else if (!isListingFrameLine(listingLine)) {
      foreignSeen_ = true;
    }
  }
  bool noneUnderstood() const { return foreignSeen_ && !entrySeen_; }

 private:
  bool entrySeen_ = false;
  bool foreignSeen_ = false;
};

}  // namespace

bool isEntryLine(std::string_view listingLine) {
  const std::string_view name = listingLine.substr(0, std::min<std::size_t>(listingLine.size(), nameColumns));
  if (listingLine.size() <= nameColumns || listingLine[nameColumns] != ' ' || name.front() == ' ') return false;
  const std::string_view extension = listingLine.substr(nameColumns + 1, extensionColumns);
  return isLeftAlignedName(name) && isLeftAlignedName(extension) &&
         (listingLine.size() <= nameFieldWidth || listingLine[nameFieldWidth] == ' ');
}

bool isListingFrameLine(std::string_view listingLine) {
  return listingLine.empty() || listingLine.front() == ' ' || listingLine == "File not found";
}

Text candidateNameOf(const Text& nameField) { return candidateNameFrom(nameField.bytes()); }

std::optional<ListedFile> probedNameOf(const Text& listingLine) {
  std::string_view nameField = nameFieldOf(listingLine);
  if (isSummaryLine(nameField) || !namesAFile(nameField)) return std::nullopt;
  return listedFileOf(listingLine);
}

void runIndexPass(ProgramState& state, Runtime& rt, SearchesAhead* searchesAhead) {
  setUpPass(state, rt);
  ListingForm form;
  Text listingLine;  // read into again for each line
  for (std::size_t position = 0;; ++position) {
    rt.atStep(2200);  // end test of the listing; at its end the catalog is complete
    if (rt.files.atEnd(listingFile)) {
      // A listing whose lines gave entries all the same (a bare listing of names that fit
      // the name field) was understood enough.
      state.noListingLineUnderstood = form.noneUnderstood() && state.filesIndexed == 0;
      // An end asked for while the last document was read ends the run before the catalog is
      // complete: the host gives up the documents it is reading then, and one given up would
      // stand in the catalog as its bytes.
      rt.console.endWhenAsked();
      finishCatalog(rt);
      return;
    }
    rt.atStep(2210);  // read a listing line and take its name field
    rt.files.readLine(listingFile, listingLine);
    std::string_view nameField = nameFieldOf(listingLine);
    form.take(listingLine.bytes());
    rt.console.keepAlive();
    rt.atStep(2220);  // summary lines begin with two blanks and are not counted
    if (isSummaryLine(nameField)) continue;
    showLineCount(state, rt);
    rt.atStep(2240);  // lines that name no file are counted and passed over
    if (!namesAFile(nameField)) continue;
    rt.atStep(2250);  // build the candidate name, and take the long name the line gives
    ListedFile listed = listedFileOf(listingLine);
    if (!admitFile(rt, listed)) continue;
    rt.atStep(2270);  // search the admitted document, under the name the listing shows
    findDescriptions(state, rt, listed.candidateName, searchesAhead ? searchesAhead->searchOf(position) : nullptr);
  }
}

}  // namespace kolp
