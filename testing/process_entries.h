#pragma once
// What this process holds, as /proc/self shows it: for tests that check that nothing is
// left open or running.

#include <filesystem>

namespace kolp {

// The entries of a folder of /proc/self ("fd" for the open descriptors, "task" for the threads).
inline int processEntries(const char* folder) {
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path("/proc/self") / folder)) {
    (void)entry;
    ++count;
  }
  return count;
}

}  // namespace kolp
