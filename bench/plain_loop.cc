// The plain loop the whole program is held against in batch_bench.py: every listed file of a
// directory opened, its first 4 KiB read and closed, on a number of threads at once, each
// taking the next name in turn, as little work as any reader of those files must do.
//
//   kolp_bench_loop DIR NAMES THREADS
//       Reads NAMES (one host name a line, as `kolp_bench_index make` writes DIR.names) and
//       loops over them in DIR. Prints the number of files read, so that the work cannot be
//       left out.

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: kolp_bench_loop DIR NAMES THREADS\n");
    return 2;
  }
  std::vector<std::string> names;
  std::ifstream list(argv[2]);
  for (std::string name; std::getline(list, name);) names.push_back(name);
  const int directory = ::open(argv[1], O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (directory < 0 || names.empty()) {
    std::fprintf(stderr, "kolp_bench_loop: no directory %s or no names in %s\n", argv[1], argv[2]);
    return 1;
  }
  std::atomic<std::size_t> next{0};
  std::atomic<int> read{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < std::stoi(argv[3]); ++t) {
    threads.emplace_back([&] {
      char chunk[4096];
      int mine = 0;
      for (std::size_t k = next++; k < names.size(); k = next++) {
        const int fd = ::openat(directory, names[k].c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) continue;
        if (::read(fd, chunk, sizeof chunk) >= 0) ++mine;
        ::close(fd);
      }
      read += mine;
    });
  }
  for (std::thread& thread : threads) thread.join();
  std::printf("%d\n", read.load());
  return 0;
}
