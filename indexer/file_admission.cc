#include "indexer/file_admission.h"

#include <algorithm>
#include <string_view>

#include "dos_names/dos_names.h"

namespace kolp {

namespace {

// Compared in this order with the last three characters of the candidate name, exactly and
// with letter case as it stands. The one-letter extension C is kept here as the listing shows
// it, filled out with two blanks: as a bare "C" it could never equal a three-character field,
// and the built-in documentation promises that C sources are passed over.
constexpr std::string_view excludedExtensions[] = {
    "EXE", "COM", "DCT", "OVR", "DAT", "DTA", "BAT", "DEF", "NDX", "BAS", "C  ", "SAV",
};

// The extension test: true when the last three characters of the name (all of it when it is
// shorter) mark a program, overlay, batch or data file, which is passed over.
bool hasExcludedExtension(const Text& candidateName) {
  // The last three characters, or the whole name when it is shorter, as rightOf gives them.
  std::string_view name = candidateName.bytes();
  std::string_view extension = name.substr(name.size() - std::min<std::size_t>(name.size(), 3));
  for (std::string_view excluded : excludedExtensions) {
    if (extension == excluded) return true;
  }
  return false;
}

}  // namespace

bool probeOpen(Runtime& rt, const ListedFile& file) {
  rt.atStep(6190);  // close file 1 and probe-open the document
  rt.files.closeFile(documentFile);
  rt.trap.armTrap();
  // The open gives its error back instead of raising it, and the error goes to the trap just
  // as a raised one would: listings name subdirectories and deleted files often enough that
  // unwinding for each of them would cost more than the rest of the pass over the name. A
  // host with no file handle left is no matter of the name: the open raises that (67), past
  // the trap, and the run ends on it rather than pass over every document that follows.
  if (int code = rt.files.tryOpenInput(documentFile, file.candidateName, file.hostEntry); code != noRunError) {
    // An error the trap does not take ends the run like any other.
    if (!rt.trap.take(RunError{code}, rt.step)) raiseError(code);
    // A name that leads to no readable file is passed over without a word.
    rt.trap.disarmTrap();
    rt.trap.resume();
    return false;
  }
  rt.trap.disarmTrap();
  return true;
}

bool admitFile(Runtime& rt, const ListedFile& file) {
  if (!probeOpen(rt, file)) return false;
  rt.atStep(6200);  // the extension test
  // The alias of a long extension is only its first three letters: the test is for what the
  // extensions of the table name.
  if (hasLongExtension(file.hostEntry)) return true;
  return !hasExcludedExtension(file.candidateName);
}

}  // namespace kolp
