// The index-pass benchmarks.
//
//   kolp_bench_index speed DIR COUNT ROUNDS [MIX]
//       Makes DIR with COUNT listed documents of MIX (office, the default, or notices; see
//       bench_directory.h) and times the index pass against the plain loop
//       that opens, reads one block of and closes each listed file; both run ROUNDS times,
//       alternately, after one warming run of the plain loop. Prints the medians and their ratio.
//       The pass reads its documents ahead as the program does, unless KOLP_READ_AHEAD is 0.
//   kolp_bench_index memory DIR COUNT DIR COUNT
//       Makes both directories and runs the pass over each in a fresh child process, which
//       reports its peak resident memory. Prints both and their difference.
//   kolp_bench_index peak DIR
//       The child of "memory": one pass in DIR, then prints VmHWM in KiB.
//   kolp_bench_index make DIR COUNT [MIX]
//       Only makes DIR with COUNT listed documents of MIX, for readers timed from outside (see
//       ripgrep_bench.py and batch_bench.py); prints the lines the pass counts and the entries
//       it writes, and writes DIR.names beside it: the host name of every listed name, one a
//       line, for the plain loop of plain_loop.cc.
//
// Every pass is checked against what the generated directory must give (lines counted,
// entries written), so a figure never comes from a pass that did the wrong work.

#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_directory.h"
#include "bench/pass_runner.h"

namespace {

using namespace kolp::bench;
using Clock = std::chrono::steady_clock;

[[noreturn]] void fail(const std::string& message) {
  std::fprintf(stderr, "kolp_bench_index: %s\n", message.c_str());
  std::exit(1);
}

void checkPass(const PassResult& result, const BenchDirectory& dir) {
  if (result.countedLines != dir.countedLines || result.entries != dir.expectedEntries) {
    fail("the pass counted " + std::to_string(result.countedLines) + " lines and wrote " +
         std::to_string(result.entries) + " entries; the directory needs " +
         std::to_string(dir.countedLines) + " and " + std::to_string(dir.expectedEntries));
  }
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

template <typename Work>
double millisecondsOf(Work work) {
  auto start = Clock::now();
  work();
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The plain loop runs on one processor, so that it is not timed while being moved between
// processors or meeting caches that another processor warmed. The pass runs on the same one
// when it reads one document after the other (KOLP_READ_AHEAD=0); with its read-ahead it is
// given back every processor it had, for its workers.
struct Processors {
  cpu_set_t every;
  cpu_set_t one;
};

Processors processorsOfThisProcess() {
  Processors found;
  CPU_ZERO(&found.every);
  CPU_ZERO(&found.one);
  if (::sched_getaffinity(0, sizeof found.every, &found.every) != 0) return found;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (!CPU_ISSET(cpu, &found.every)) continue;
    CPU_SET(cpu, &found.one);
    break;
  }
  return found;
}

void runOn(const cpu_set_t& processors) {
  if (CPU_COUNT(&processors) > 0) ::sched_setaffinity(0, sizeof processors, &processors);
}

bool passReadsAhead() {
  const char* setting = std::getenv("KOLP_READ_AHEAD");
  return setting == nullptr || std::string(setting) != "0";
}

int speed(const std::string& path, int count, int rounds, Mix mix) {
  if (rounds < 1) fail("ROUNDS must be 1 or more");
  BenchDirectory dir = makeBenchDirectory(path, count, mix);
  std::filesystem::current_path(path);
  Processors processors = processorsOfThisProcess();
  const cpu_set_t& passProcessors = passReadsAhead() ? processors.every : processors.one;
  // Both loops meet the same warm page cache and directory cache.
  runOn(processors.one);
  runBareLoop(dir.listedHostNames);
  std::vector<double> bare;
  std::vector<double> pass;
  std::vector<double> ratios;
  std::printf("documents %d, rounds %d, the pass %s\n", count, rounds,
              passReadsAhead() ? "with its read-ahead" : "reading one document after the other");
  for (int round = 0; round < rounds; ++round) {
    int opened = 0;
    runOn(processors.one);
    bare.push_back(millisecondsOf([&] { opened = runBareLoop(dir.listedHostNames); }));
    if (opened == 0) fail("the plain loop opened nothing");
    PassResult result;
    runOn(passProcessors);
    pass.push_back(millisecondsOf([&] { result = runIndexPassHere(); }));
    checkPass(result, dir);
    // A round's two loops run one right after the other, under the same load of the machine.
    ratios.push_back(pass.back() / bare.back());
    std::printf("  round %2d: plain loop %7.1f ms, index pass %7.1f ms, ratio %.2f\n", round + 1,
                bare.back(), pass.back(), ratios.back());
  }
  std::printf("plain open/read/close loop: median %.1f ms\n", median(bare));
  std::printf("index pass:                 median %.1f ms\n", median(pass));
  double ratio = median(ratios);
  // The target is the program's: the pass reading one document after the other is only the
  // figure beside it.
  if (passReadsAhead()) {
    std::printf("ratio, median of the rounds %.2f (target at most 1.50) %s\n", ratio,
                ratio <= 1.5 ? "PASS" : "FAIL");
  } else {
    std::printf("ratio, median of the rounds %.2f (no target)\n", ratio);
  }
  return 0;
}

long peakKib() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  }
  fail("no VmHWM in /proc/self/status");
}

int peak(const std::string& path) {
  std::filesystem::current_path(path);
  PassResult result = runIndexPassHere();
  std::printf("%d %d %ld\n", result.countedLines, result.entries, peakKib());
  return 0;
}

// Runs "peak DIR" in a child process of this same program and reads its answer.
long peakOfChild(const std::string& path, const BenchDirectory& dir) {
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) fail("no pipe");
  pid_t child = ::fork();
  if (child < 0) fail("no fork");
  if (child == 0) {
    ::dup2(pipeFds[1], STDOUT_FILENO);
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
    ::execl("/proc/self/exe", "kolp_bench_index", "peak", path.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(pipeFds[1]);
  std::string answer;
  char buffer[256];
  ssize_t got;
  while ((got = ::read(pipeFds[0], buffer, sizeof buffer)) > 0) answer.append(buffer, got);
  ::close(pipeFds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) fail("the pass in " + path + " failed");
  PassResult result;
  long kib = 0;
  if (std::sscanf(answer.c_str(), "%d %d %ld", &result.countedLines, &result.entries, &kib) != 3) {
    fail("no answer from the pass in " + path);
  }
  checkPass(result, dir);
  return kib;
}

int memory(const std::string& smallPath, int smallCount, const std::string& largePath, int largeCount) {
  BenchDirectory small = makeBenchDirectory(smallPath, smallCount);
  BenchDirectory large = makeBenchDirectory(largePath, largeCount);
  long smallKib = peakOfChild(smallPath, small);
  long largeKib = peakOfChild(largePath, large);
  long difference = largeKib - smallKib;
  std::printf("peak resident memory: %d documents %ld KiB, %d documents %ld KiB\n", smallCount,
              smallKib, largeCount, largeKib);
  std::printf("difference %ld KiB (target within 1024 KiB) %s\n", difference,
              std::labs(difference) <= 1024 ? "PASS" : "FAIL");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if ((args.size() == 4 || args.size() == 5) && args[0] == "speed") {
    Mix mix = args.size() == 5 ? mixNamed(args[4]) : Mix::office;
    return speed(std::filesystem::absolute(args[1]), std::stoi(args[2]), std::stoi(args[3]), mix);
  }
  if (args.size() == 5 && args[0] == "memory") {
    return memory(std::filesystem::absolute(args[1]), std::stoi(args[2]),
                  std::filesystem::absolute(args[3]), std::stoi(args[4]));
  }
  if (args.size() == 2 && args[0] == "peak") return peak(args[1]);
  if ((args.size() == 3 || args.size() == 4) && args[0] == "make") {
    Mix mix = args.size() == 4 ? mixNamed(args[3]) : Mix::office;
    BenchDirectory dir = makeBenchDirectory(std::filesystem::absolute(args[1]), std::stoi(args[2]), mix);
    std::ofstream names(std::filesystem::absolute(args[1]).string() + ".names", std::ios::trunc);
    for (const std::string& name : dir.listedHostNames) names << name << '\n';
    if (!names) fail("cannot write " + args[1] + ".names");
    std::printf("%d %d\n", dir.countedLines, dir.expectedEntries);
    return 0;
  }
  std::fprintf(stderr,
               "usage: kolp_bench_index speed DIR COUNT ROUNDS [office|notices|thirds]\n"
               "       kolp_bench_index memory DIR COUNT DIR COUNT\n"
               "       kolp_bench_index make DIR COUNT [office|notices|thirds]\n");
  return 2;
}
