#include "indexer/listing_reader.h"

#include "driver/screen_scheme.h"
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
  rt.atStep(2230);  // count the line and show the count
  state.linesProcessed += 1;
  rt.console.moveCursor(5, 20);
  rt.console.printCountField(state.linesProcessed);
  rt.console.printLine(" Directory File Lines Processed");
}

// Header lines start with one blank, the entries of the directory and its parent with a dot;
// neither names a file. An empty line names none either.
bool namesAFile(const Text& nameField) {
  if (nameField.empty()) return false;
  Text first = leftOf(nameField, 1);
  return !(first == Text(" ") || first == Text("."));
}

}  // namespace

Text candidateNameOf(const Text& nameField) {
  return leftOf(nameField, 8) + "." + rightOf(nameField, 3);
}

void runIndexPass(ProgramState& state, Runtime& rt) {
  setUpPass(state, rt);
  for (;;) {
    rt.atStep(2200);  // end test of the listing
    if (rt.files.atEnd(listingFile)) return;
    rt.atStep(2210);  // read a listing line and take its name field
    Text listingLine = rt.files.readLine(listingFile);
    Text nameField = leftOf(listingLine, 12);
    rt.console.keepAlive();
    rt.atStep(2220);  // summary lines begin with two blanks and are not counted
    if (leftOf(listingLine, 2) == Text("  ")) continue;
    showLineCount(state, rt);
    rt.atStep(2240);  // lines that name no file are counted and passed over
    if (!namesAFile(nameField)) continue;
    rt.atStep(2250);  // build the candidate name
    Text candidateName = candidateNameOf(nameField);
    if (!admitFile(rt, candidateName)) continue;
    rt.atStep(2270);  // search the admitted document
    findDescriptions(state, rt, candidateName);
  }
}

}  // namespace kolp
