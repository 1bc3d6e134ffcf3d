#pragma once
// Programs of the host played by small shell scripts, for the tests of what kolp and kolpent
// start: a directory of their own (removed at the end) that is all of PATH but for the
// directories of sh and the tools the scripts use, while the object lives. Also whether a
// started program, or anything it left in its process group, still runs.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>

#include "testing/temp_directory.h"

namespace kolp {

class StandInPrograms {
 public:
  StandInPrograms() {
    const char* searched = std::getenv("PATH");
    savedPath_ = searched != nullptr ? searched : "";
    std::filesystem::create_directory(bin());
    ::setenv("PATH", (bin() + ":/usr/bin:/bin").c_str(), 1);
  }
  ~StandInPrograms() { ::setenv("PATH", savedPath_.c_str(), 1); }
  StandInPrograms(const StandInPrograms&) = delete;
  StandInPrograms& operator=(const StandInPrograms&) = delete;

  // The directory of the stand-ins, first on PATH.
  std::string bin() const { return work_ / "bin"; }
  // A file of the test's own, beside the stand-ins' directory.
  std::string path(const std::string& name) const { return work_ / name; }
  // The stand-in `name` runs the shell script `body`.
  void put(const std::string& name, const std::string& body) const {
    writeFile(bin() + "/" + name, "#!/bin/sh\n" + body + "\n");
    ::chmod((bin() + "/" + name).c_str(), 0700);
  }
  void remove(const std::string& name) const { ::unlink((bin() + "/" + name).c_str()); }

 private:
  TempDirectory work_{"kolp-stand-ins"};
  std::string savedPath_;
};

// Whether a process of the group still runs: one that has ended but waits to be reaped by
// init, as an orphaned child does, does not count.
inline bool processGroupLeft(pid_t group) {
  DIR* proc = ::opendir("/proc");
  bool found = false;
  while (dirent* entry = proc != nullptr ? ::readdir(proc) : nullptr) {
    if (entry->d_name[0] < '1' || entry->d_name[0] > '9') continue;  // not a process
    // Read by hand: a process that ends meanwhile makes the read fail (ESRCH), which the
    // stream library would throw as an exception.
    int fd = ::open((std::string("/proc/") + entry->d_name + "/stat").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    char buffer[1024];
    ssize_t got = ::read(fd, buffer, sizeof buffer);
    ::close(fd);
    if (got <= 0) continue;
    std::string stat(buffer, static_cast<std::size_t>(got));
    std::size_t close = stat.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream fields(stat.substr(close + 1));
    std::string state;
    long parent = 0, pgrp = 0;
    fields >> state >> parent >> pgrp;
    if (pgrp == group && state != "Z") found = true;
  }
  if (proc != nullptr) ::closedir(proc);
  return found;
}

// Whether the group is gone within the span: SIGKILL reaches every process of a group at
// once, but each is gone only once the kernel has ended it.
inline bool processGroupGoneWithin(pid_t group, std::chrono::milliseconds span) {
  const auto deadline = std::chrono::steady_clock::now() + span;
  while (processGroupLeft(group)) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

}  // namespace kolp
