#pragma once
// The lines a run in batch mode writes for the script that started it: the count line at the
// end, the progress line meanwhile and the start of every error line. Each names the directory
// of the run when the run has a label: kolpent --batch DIR starts kolp with --label DIR, so
// that the lines of many runs side by side (xargs -P) can be told apart. A label is text for
// these lines only; nothing is opened or written by it.

#include <cstdint>
#include <string>
#include <string_view>

namespace kolp {

// A text from outside (a label, a line that holds a name) as the lines show it: a control
// character (C0, DEL, or C1 written in UTF-8) is shown as "?", so that no name can end a line,
// move the cursor or start an escape sequence.
std::string shownText(std::string_view text);

// "29 directory file lines processed, 17 files indexed", after "DIR: " when there is a label
// (an empty label is none).
std::string countLine(std::string_view label, std::int64_t linesProcessed, std::int32_t filesIndexed);

// The start of an error line: "kolp: ", then "DIR: " when there is a label.
std::string errorLineStart(std::string_view program, std::string_view label);

// The progress line of a tree cataloged in one run: "12 directories cataloged, 431 files
// indexed: letters/1987", the directory after the colon the one whose lines are told next.
std::string treeProgressLine(std::int64_t directoriesCataloged, std::int64_t filesIndexed,
                             std::string_view directoryAtHand);

// The last line of a tree's run that a signal ended: "kolpent: letters: ended by SIGTERM: 12
// of its directories cataloged, the others left as they were". `signalName` is "SIGTERM".
std::string treeEndedLine(std::string_view tree, std::string_view signalName, std::int64_t directoriesCataloged);

}  // namespace kolp
