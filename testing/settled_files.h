#pragma once
// A file changed in the tick of the file system's clock under way when the read-ahead takes
// its version could change again unseen within the tick, so such a version cannot show a later
// change (StartedOpen::versionShowsChanges). A test that looks at how the documents the
// workers read are taken waits until that clock, which may lag the precise one by a tick or
// two, has passed the moment its files were written: a few milliseconds.

#include <time.h>

#include <chrono>
#include <thread>

namespace kolp {

inline void letTheFilesSettle() {
  timespec written{};
  ::clock_gettime(CLOCK_REALTIME, &written);
  auto before = [&written](const timespec& now) {
    return now.tv_sec < written.tv_sec || (now.tv_sec == written.tv_sec && now.tv_nsec <= written.tv_nsec);
  };
  timespec now{};
  for (::clock_gettime(CLOCK_REALTIME_COARSE, &now); before(now); ::clock_gettime(CLOCK_REALTIME_COARSE, &now)) {
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
}

}  // namespace kolp
