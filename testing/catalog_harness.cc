/*
 * Builds the text that catalog tests feed in and expect, and compares a finished CATALOG on the
 * fake disk with it byte by byte. The constructor fills the title and header stem that a pass
 * reads from the state. The expected lines must carry their own CR LF ends, since catalogIs adds
 * just the Ctrl-Z and the block filler.
 */
#include "testing/catalog_harness.h"

#include "runtime/date_text.h"

namespace kolp {

std::string pageHeader(int page) {
  // The page number with its sign position, a blank.
  return " \r\n \r\n   FILE IDENTIFICATION LIST / IN FILE ORDER, As of 04-22-1988      Page  " +
         std::to_string(page) + "\r\n \r\n";
}

std::string fileEntry(const std::string& name, const std::string& extension) {
  std::string line = name;
  // Both resizes cut as well as pad: a name keeps 8 characters, an extension 3, so the size column
  // stays in place.
  line.resize(8, ' ');
  line += ' ';
  line += extension;
  line.resize(12, ' ');
  return line + "     1024   4-22-88  10:00a";
}

std::string withCrLf(const std::string& lfText) {
  std::string out;
  for (char c : lfText) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// As the start of the run builds them (driver/fixed_texts.h), which the catalog's header and
// the pass's screen show.
CatalogHarness::CatalogHarness() {
  console.prepare();
  state.titleText = "FILE IDENTIFICATION INDEX PROGRAM";
  state.headerStem = Text("   FILE IDENTIFICATION LIST / IN FILE ORDER, As of ") + dateText(rt.clock);
}

::testing::AssertionResult CatalogHarness::catalogIs(const std::string& lines) const {
  std::optional<std::string> bytes = disk.contents("CATALOG");
  if (!bytes) return ::testing::AssertionFailure() << "no CATALOG";
  std::string expected = lines + "\x1a";
  // Rounds up to whole blocks, the Ctrl-Z counted: with 128-byte blocks, 128 bytes of lines make
  // 129, hence 256.
  std::size_t wholeBlocks = (expected.size() + blockSize - 1) / blockSize * blockSize;
  if (bytes->substr(0, expected.size()) != expected) {
    return ::testing::AssertionFailure() << "CATALOG begins\n"
                                         << ::testing::PrintToString(bytes->substr(0, expected.size()))
                                         << "\ninstead of\n"
                                         << ::testing::PrintToString(expected);
  }
  if (bytes->size() != wholeBlocks) {
    return ::testing::AssertionFailure() << "CATALOG is " << bytes->size() << " bytes, not " << wholeBlocks;
  }
  if (bytes->find_first_not_of('\x1a', expected.size()) != std::string::npos) {
    return ::testing::AssertionFailure() << "CATALOG's filler is not Ctrl-Z bytes only: "
                                         << ::testing::PrintToString(bytes->substr(expected.size()));
  }
  return ::testing::AssertionSuccess();
}

std::string screenRow(int column, const std::string& text) {
  std::string row(screenColumns, ' ');
  // Columns count from 1; a text running past the last column would lengthen the row.
  row.replace(column - 1, text.size(), text);
  return row;
}

}  // namespace kolp
