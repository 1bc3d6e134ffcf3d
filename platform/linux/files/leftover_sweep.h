#pragma once
// The sweep of what replacements of the program's files left in a directory when a process
// was killed outright between a file's hidden name and its rename (see removeIfLeftOver in
// replacement_file.h). It reads the whole directory, which for a hundred thousand names takes
// some 20 ms, so it runs beside the run on a thread of its own; the thread takes no signal,
// which go to the run's own thread as before.

#include <string>
#include <thread>
#include <vector>

namespace kolp {

class LeftoverSweep {
 public:
  // Starts the sweep of the directory for what replacements of `entries` left. A directory
  // that cannot be read, or a thread that cannot be had, is not swept.
  LeftoverSweep(const std::string& directory, std::vector<std::string> entries);
  // Waits until the sweep is done, so that a run leaves a directory swept.
  ~LeftoverSweep();
  LeftoverSweep(const LeftoverSweep&) = delete;
  LeftoverSweep& operator=(const LeftoverSweep&) = delete;

 private:
  std::thread thread_;
};

// The same sweep on this thread: every name of the directory that removeIfLeftOver removes
// for one of `entries` goes. The number of names removed.
int sweepLeftovers(int directoryFd, const std::vector<std::string>& entries);

}  // namespace kolp
