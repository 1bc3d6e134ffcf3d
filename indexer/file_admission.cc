#include "indexer/file_admission.h"

#include <array>

namespace kolp {

namespace {

// Compared in this order with the last three characters of the candidate name, exactly and
// with letter case as it stands. The one-letter extension C is kept here as the listing shows
// it, filled out with two blanks: as a bare "C" it could never equal a three-character field,
// and the built-in documentation promises that C sources are passed over.
const std::array<Text, 12> excludedExtensions{
    "EXE", "COM", "DCT", "OVR", "DAT", "DTA", "BAT", "DEF", "NDX", "BAS", "C  ", "SAV",
};

}  // namespace

bool probeOpen(Runtime& rt, const Text& candidateName) {
  rt.atStep(6190);  // close file 1 and probe-open the document
  rt.files.closeFile(documentFile);
  rt.trap.armTrap();
  try {
    rt.files.openInput(documentFile, candidateName);
  } catch (const RunError& error) {
    if (!rt.trap.take(error, rt.step)) throw;
    // A name that leads to no readable file is passed over without a word.
    rt.trap.disarmTrap();
    rt.trap.resume();
    return false;
  }
  rt.trap.disarmTrap();
  return true;
}

bool admitFile(Runtime& rt, const Text& candidateName) {
  if (!probeOpen(rt, candidateName)) return false;
  rt.atStep(6200);  // the extension test
  Text extension = rightOf(candidateName, 3);
  for (const Text& excluded : excludedExtensions) {
    if (extension == excluded) return false;
  }
  return true;
}

}  // namespace kolp
