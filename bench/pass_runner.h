#pragma once
// One whole index pass on the real Linux file layer and the real console, in the current
// directory, with a display that takes the frames as a terminal would, and the plain loop the
// pass is measured against.

#include <string>
#include <vector>

namespace kolp::bench {

struct PassResult {
  int countedLines = 0;
  int entries = 0;
  int framesShown = 0;
};

// Runs the index pass over DIRLIST in the current directory, then closes every file as the
// end of a run does. The documents are read ahead as in the program, unless KOLP_READ_AHEAD
// is 0.
PassResult runIndexPassHere();

// Opens each named file, reads its first 128-byte block and closes it. Returns the number of
// files opened, so the work cannot be optimised away.
int runBareLoop(const std::vector<std::string>& hostNames);

}  // namespace kolp::bench
