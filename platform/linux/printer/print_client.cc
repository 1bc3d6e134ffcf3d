#include "platform/linux/printer/print_client.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string_view>

extern char** environ;

namespace kolp {

namespace {

using Clock = std::chrono::steady_clock;

// The most of a client's standard error or output that is kept; a message is a line or two.
constexpr std::size_t keptBytes = 65536;
constexpr std::chrono::milliseconds waitSlice{50};
// How long a client whose input was closed early may take to finish on its own, and then to
// answer SIGTERM, before it is killed.
constexpr std::chrono::milliseconds finishGrace{2000};
constexpr std::chrono::milliseconds termGrace{1000};

void closeFd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

void setNonBlocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

std::vector<char*> pointersTo(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace

bool foundOnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string_view rest = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
  for (;;) {
    std::size_t colon = rest.find(':');
    std::string_view directory = rest.substr(0, colon);
    std::string candidate(directory.empty() ? std::string_view(".") : directory);
    candidate.push_back('/');
    candidate.append(name);
    struct stat info {};
    if (stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
        access(candidate.c_str(), X_OK) == 0) {
      return true;
    }
    if (colon == std::string_view::npos) return false;
    rest.remove_prefix(colon + 1);
  }
}

ClientProcess::~ClientProcess() { end(); }

// The child's ends of the pipes block as any program expects; only kolp's ends are
// non-blocking. Every descriptor of kolp is closed on exec, so the client sees only its three
// standard streams. Signals are all at their defaults and none is blocked in the client, and
// its own process group keeps the terminal's Ctrl-C and Ctrl-Z away from it.
int ClientProcess::start(const std::vector<std::string>& argv, Output output,
                         const std::vector<std::string>& environment) {
  end();
  err_.clear();
  out_.clear();
  exitedWith_.reset();
  int in[2], err[2], out[2] = {-1, -1};
  if (pipe2(in, O_CLOEXEC) != 0) return errno;
  if (pipe2(err, O_CLOEXEC) != 0) {
    int e = errno;
    close(in[0]);
    close(in[1]);
    return e;
  }
  if (output == Output::kept && pipe2(out, O_CLOEXEC) != 0) out[0] = out[1] = -1;

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
  if (out[1] >= 0) posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  else posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF |
                                            POSIX_SPAWN_SETPGROUP);

  std::vector<std::string> arguments = argv;
  std::vector<std::string> variables = environment;
  std::vector<char*> argp = pointersTo(arguments);
  std::vector<char*> envp = pointersTo(variables);
  pid_t pid = -1;
  int failure = posix_spawnp(&pid, argp[0], &actions, &attributes, argp.data(),
                             environment.empty() ? environ : envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  close(in[0]);
  close(err[1]);
  if (out[1] >= 0) close(out[1]);
  input_ = in[1];
  error_ = err[0];
  stdout_ = out[0];
  if (failure != 0) {
    closeAll();
    return failure;
  }
  pid_ = pid;
  setNonBlocking(input_);
  setNonBlocking(error_);
  if (stdout_ >= 0) setNonBlocking(stdout_);
  return 0;
}

void ClientProcess::closeInput() { closeFd(input_); }

void ClientProcess::drain(int& fd, std::string& into) {
  char buffer[4096];
  while (fd >= 0) {
    ssize_t got = read(fd, buffer, sizeof buffer);
    if (got > 0) {
      into.append(buffer, std::min(static_cast<std::size_t>(got), keptBytes - std::min(keptBytes, into.size())));
    } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
      closeFd(fd);
    } else if (errno == EAGAIN) {
      return;
    }
  }
}

void ClientProcess::reap(int status) {
  if (WIFEXITED(status)) exitedWith_ = WEXITSTATUS(status);
  pid_ = -1;
}

// The client has ended when it can be waited for. Before it is reaped (while its process
// group cannot yet belong to anyone else) whatever it left in its group is killed, so that no
// process of a printout outlives it.
ClientProcess::Wait ClientProcess::waitForEnd(std::chrono::milliseconds limit,
                                              const std::function<bool()>& stop) {
  const Clock::time_point deadline = Clock::now() + limit;
  for (;;) {
    drain(error_, err_);
    drain(stdout_, out_);
    if (pid_ <= 0) return Wait::ended;
    siginfo_t info{};
    if (waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
        info.si_pid == pid_) {
      killGroupAndReap();
      drain(error_, err_);
      drain(stdout_, out_);
      return Wait::ended;
    }
    if (stop && stop()) return Wait::stopped;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return Wait::timedOut;
    pollfd fds[2];
    nfds_t count = 0;
    if (error_ >= 0) fds[count++] = pollfd{error_, POLLIN, 0};
    if (stdout_ >= 0) fds[count++] = pollfd{stdout_, POLLIN, 0};
    poll(fds, count, static_cast<int>(std::min(waitSlice, left).count()));
  }
}

std::string ClientProcess::message() const {
  std::string joined;
  std::string_view rest = err_;
  while (!rest.empty()) {
    std::size_t end = std::min(rest.find('\n'), rest.size());
    std::string_view line = rest.substr(0, end);
    rest.remove_prefix(std::min(end + 1, rest.size()));
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
    if (line.empty()) continue;
    if (!joined.empty()) joined += "; ";
    // The message goes to a terminal: control characters are shown as "?".
    for (char c : line) joined += static_cast<unsigned char>(c) < 32 || c == 127 ? '?' : c;
  }
  return joined;
}

void ClientProcess::end() {
  if (pid_ > 0) {
    closeInput();
    if (waitForEnd(finishGrace, {}) != Wait::ended) {
      killpg(pid_, SIGTERM);
      (void)waitForEnd(termGrace, {});
    }
  }
  abandon();  // what is still there is killed
}

void ClientProcess::abandon() {
  if (pid_ > 0) killGroupAndReap();
  closeAll();
}

void ClientProcess::killGroupAndReap() {
  killpg(pid_, SIGKILL);
  int status = 0;
  while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  reap(status);
}

void ClientProcess::closeAll() {
  closeFd(input_);
  closeFd(error_);
  closeFd(stdout_);
}

}  // namespace kolp
