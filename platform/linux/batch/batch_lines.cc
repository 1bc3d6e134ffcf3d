/*
 * Builds the lines of a batch run as strings and leaves the writing to the caller. Labels and
 * directory names pass through shownText on their way in, while program and signal names are taken
 * as given. The line for a tree ended by a signal gets its start from errorLineStart, with the
 * tree as the label.
 */
#include "platform/linux/batch/batch_lines.h"

namespace kolp {
namespace {

// The second byte of a C1 control written in UTF-8 (U+0080 to U+009F, after the byte 0xC2).
bool isC1SecondByte(unsigned char byte) { return byte >= 0x80 && byte <= 0x9f; }

}  // namespace

std::string shownText(std::string_view text) {
  std::string shown;
  for (std::size_t k = 0; k < text.size(); ++k) {
    // Where char is signed, bytes from 0x80 up would be negative and pass for control characters
    // below 0x20.
    auto byte = static_cast<unsigned char>(text[k]);
    if (byte < 0x20 || byte == 0x7f) {
      shown += '?';
    } else if (byte == 0xc2 && k + 1 < text.size() && isC1SecondByte(static_cast<unsigned char>(text[k + 1]))) {
      // Both bytes give one mark, so C2 9B becomes a single "?". C2 A0 fails the test and is
      // copied, as is a C2 that ends the text.
      shown += '?';
      ++k;
    } else {
      shown += text[k];
    }
  }
  return shown;
}

std::string countLine(std::string_view label, std::int64_t linesProcessed, std::int32_t filesIndexed) {
  std::string line = label.empty() ? std::string() : shownText(label) + ": ";
  return line + std::to_string(linesProcessed) + " directory file lines processed, " + std::to_string(filesIndexed) +
         " files indexed";
}

std::string errorLineStart(std::string_view program, std::string_view label) {
  std::string start = std::string(program) + ": ";
  return label.empty() ? start : start + shownText(label) + ": ";
}

std::string treeProgressLine(std::int64_t directoriesCataloged, std::int64_t filesIndexed,
                             std::string_view directoryAtHand) {
  std::string line = std::to_string(directoriesCataloged) + " directories cataloged, " + std::to_string(filesIndexed) +
                     " files indexed";
  return directoryAtHand.empty() ? line : line + ": " + shownText(directoryAtHand);
}

std::string treeEndedLine(std::string_view tree, std::string_view signalName, std::int64_t directoriesCataloged) {
  return errorLineStart("kolpent", tree) + "ended by " + std::string(signalName) + ": " +
         std::to_string(directoriesCataloged) + " of its directories cataloged, the others left as they were";
}

}  // namespace kolp
