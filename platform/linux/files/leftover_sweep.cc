/*
 * Removes the hidden files that replacements left in one directory, on the caller's thread or on
 * one that the destructor joins; both ways run the same loop, and removeIfLeftOver decides on each
 * name.
 */
#include "platform/linux/files/leftover_sweep.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <system_error>
#include <utility>

#include "platform/linux/files/replacement_file.h"

namespace kolp {

int sweepLeftovers(int directoryFd, const std::vector<std::string>& entries) {
  // The constructor's O_PATH descriptor cannot be read from, so the directory is opened anew
  // through it; closedir ends only this second descriptor.
  const int listed = ::openat(directoryFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* dir = listed >= 0 ? ::fdopendir(listed) : nullptr;
  if (dir == nullptr) {
    if (listed >= 0) ::close(listed);
    return 0;
  }
  int removed = 0;
  while (const dirent* found = ::readdir(dir)) {
    if (found->d_name[0] != '.') continue;  // every hidden name begins with a dot
    for (const std::string& entry : entries) {
      if (removeIfLeftOver(directoryFd, entry, found->d_name)) ++removed;
    }
  }
  ::closedir(dir);
  return removed;
}

LeftoverSweep::LeftoverSweep(const std::string& directory, std::vector<std::string> entries) {
  const int directoryFd = ::open(directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (directoryFd < 0) return;
  // A new thread inherits its creator's signal mask, so signals are blocked before it starts.
  sigset_t every;
  sigset_t previous;
  ::sigfillset(&every);
  ::pthread_sigmask(SIG_BLOCK, &every, &previous);
  try {
    thread_ = std::thread([directoryFd, entries = std::move(entries)] {
      sweepLeftovers(directoryFd, entries);
      ::close(directoryFd);
    });
  } catch (const std::system_error&) {
    ::close(directoryFd);
  }
  ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

LeftoverSweep::~LeftoverSweep() {
  // Not joinable when the open or the thread's start failed.
  if (thread_.joinable()) thread_.join();
}

}  // namespace kolp
