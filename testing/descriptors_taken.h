#pragma once
// A process out of descriptors, as on a host whose limit of open files (ulimit -n) is
// reached: while the object lives, the soft limit is lowered to a little above the highest
// descriptor open now and every descriptor left below it is taken (/dev/null opened), so that
// the next open meets EMFILE; giveBack lets some go again. The limit and the descriptors are
// given back at the end.

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

namespace kolp {

class DescriptorsTaken {
 public:
  DescriptorsTaken() {
    ::getrlimit(RLIMIT_NOFILE, &saved_);
    rlimit lowered = saved_;
    lowered.rlim_cur = std::min<rlim_t>(saved_.rlim_cur, static_cast<rlim_t>(highestOpen() + 8));
    ::setrlimit(RLIMIT_NOFILE, &lowered);
    for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) taken_.push_back(fd);
  }
  ~DescriptorsTaken() {
    giveBack(taken_.size());
    ::setrlimit(RLIMIT_NOFILE, &saved_);
  }
  DescriptorsTaken(const DescriptorsTaken&) = delete;
  DescriptorsTaken& operator=(const DescriptorsTaken&) = delete;

  // Lets `count` of the descriptors taken go, the last taken first.
  void giveBack(std::size_t count) {
    for (; count > 0 && !taken_.empty(); --count) {
      ::close(taken_.back());
      taken_.pop_back();
    }
  }

 private:
  static int highestOpen() {
    int highest = 2;
    if (DIR* open = ::opendir("/proc/self/fd")) {
      while (const dirent* entry = ::readdir(open)) highest = std::max(highest, ::atoi(entry->d_name));
      ::closedir(open);
    }
    return highest;
  }
  rlimit saved_{};
  std::vector<int> taken_;
};

}  // namespace kolp
