#include "platform/linux/process/child_program.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>

extern char** environ;

namespace kolp {

namespace {

using Clock = std::chrono::steady_clock;

// The most of a child's standard error or output that is kept; a message is a line or two,
// and `--version` or `lpstat -d` answers with one.
constexpr std::size_t keptBytes = 65536;
// How often a wait asks whether it is to stop. The child's end itself wakes the wait at once
// through its pidfd; only on a kernel without pidfds (before Linux 5.3) is it seen at the next
// slice.
constexpr std::chrono::milliseconds waitSlice{50};
// How long a child asked to end may take to answer SIGTERM before it is killed.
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

// The two ends of a pipe, or none for a stream that goes to /dev/null. Both are closed on
// exec; the child's end is put in place by the spawn's file actions.
struct PipeEnds {
  int read = -1;
  int write = -1;
};

int openPipe(ChildProgram::Stream stream, PipeEnds& ends) {
  if (stream == ChildProgram::Stream::devNull) return 0;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return errno;
  ends = PipeEnds{fds[0], fds[1]};
  return 0;
}

// The child's stream `target` becomes its end of the pipe, or /dev/null.
void connect(posix_spawn_file_actions_t& actions, int childEnd, int target, int nullFlags) {
  if (childEnd >= 0) posix_spawn_file_actions_adddup2(&actions, childEnd, target);
  else posix_spawn_file_actions_addopen(&actions, target, "/dev/null", nullFlags, 0);
}

// Signals are all at their defaults and none is blocked in the child, and its own process
// group keeps the terminal's Ctrl-C and Ctrl-Z away from it.
void setChildAttributes(posix_spawnattr_t& attributes) {
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
}

// Starts the program with its standard streams on the child's ends given (-1: /dev/null).
int spawn(const std::string& program, const std::vector<std::string>& arguments,
          const std::vector<std::string>& environment, std::array<int, 3> childEnds, pid_t& pid) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  connect(actions, childEnds[0], STDIN_FILENO, O_RDONLY);
  connect(actions, childEnds[1], STDOUT_FILENO, O_WRONLY);
  connect(actions, childEnds[2], STDERR_FILENO, O_WRONLY);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  setChildAttributes(attributes);
  std::vector<std::string> argumentTexts = arguments;
  std::vector<std::string> variables = environment;
  std::vector<char*> argv = pointersTo(argumentTexts);
  std::vector<char*> envp = pointersTo(variables);
  const int failure = posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(),
                                  environment.empty() ? environ : envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  return failure;
}

}  // namespace

bool isProgramFile(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), X_OK) == 0;
}

std::optional<std::string> findOnPath(std::string_view name, std::string_view searchPath) {
  for (;;) {
    const std::size_t colon = searchPath.find(':');
    const std::string_view directory = searchPath.substr(0, colon);
    std::string candidate(directory.empty() ? std::string_view(".") : directory);
    candidate.push_back('/');
    candidate.append(name);
    if (isProgramFile(candidate)) return candidate;
    if (colon == std::string_view::npos) return std::nullopt;
    searchPath.remove_prefix(colon + 1);
  }
}

std::string searchPathOfThisProcess() {
  const char* path = std::getenv("PATH");
  return path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
}

int replaceProcessWith(const std::string& program, const std::vector<std::string>& arguments) {
  std::vector<std::string> texts = arguments;
  std::vector<char*> argv = pointersTo(texts);
  execv(program.c_str(), argv.data());
  return errno;
}

ChildProgram::~ChildProgram() { end(); }

// The child's ends of the pipes block as any program expects; only the parent's ends are
// non-blocking. Every descriptor of the parent is closed on exec, so the child sees only its
// three standard streams.
int ChildProgram::start(const std::string& program, const std::vector<std::string>& arguments, Streams streams,
                        const std::vector<std::string>& environment) {
  end();
  err_.clear();
  out_.clear();
  exitedWith_.reset();
  PipeEnds in, out, err;
  int failure = openPipe(streams.input, in);
  if (failure == 0) failure = openPipe(streams.output, out);
  if (failure == 0) failure = openPipe(streams.error, err);

  pid_t pid = -1;
  if (failure == 0) failure = spawn(program, arguments, environment, {in.read, out.write, err.write}, pid);
  closeFd(in.read);
  closeFd(out.write);
  closeFd(err.write);
  input_ = in.write;
  output_ = out.read;
  error_ = err.read;
  if (failure != 0) {
    closeAll();
    return failure;
  }
  pid_ = pid;
  // Through syscall(): the C library's own declaration of pidfd_open is not usable from C++.
  pidFd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  for (int fd : {input_, output_, error_}) {
    if (fd >= 0) setNonBlocking(fd);
  }
  return 0;
}

void ChildProgram::closeInput() { closeFd(input_); }

void ChildProgram::drain(int& fd, std::string& into) {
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

// The child has ended when it can be waited for. Before it is reaped (while its process group
// cannot yet belong to anyone else) whatever it left in its group is killed, so that no
// process it started outlives it.
ChildProgram::Wait ChildProgram::waitForEnd(std::optional<std::chrono::milliseconds> limit,
                                            const std::function<bool()>& stop) {
  const Clock::time_point deadline = Clock::now() + limit.value_or(std::chrono::milliseconds(0));
  for (;;) {
    drain(error_, err_);
    drain(output_, out_);
    if (pid_ <= 0) return Wait::ended;
    siginfo_t info{};
    if (waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid_) {
      killGroupAndReap();
      drain(error_, err_);
      drain(output_, out_);
      return Wait::ended;
    }
    if (stop && stop()) return Wait::stopped;
    // With a pidfd and nothing to ask, the wait sleeps until the child ends or writes.
    std::optional<std::chrono::milliseconds> slice;
    if (stop || pidFd_ < 0) slice = waitSlice;
    if (limit) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      if (left.count() <= 0) return Wait::timedOut;
      slice = std::min(slice.value_or(left), left);
    }
    pollfd fds[3];
    nfds_t count = 0;
    if (pidFd_ >= 0) fds[count++] = pollfd{pidFd_, POLLIN, 0};
    if (error_ >= 0) fds[count++] = pollfd{error_, POLLIN, 0};
    if (output_ >= 0) fds[count++] = pollfd{output_, POLLIN, 0};
    poll(fds, count, slice ? static_cast<int>(slice->count()) : -1);
  }
}

std::string ChildProgram::message() const {
  std::string joined;
  std::string_view rest = err_;
  while (!rest.empty()) {
    std::size_t end = std::min(rest.find('\n'), rest.size());
    std::string_view line = rest.substr(0, end);
    rest.remove_prefix(std::min(end + 1, rest.size()));
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
    if (line.empty()) continue;
    if (!joined.empty()) joined += "; ";
    for (char c : line) joined += static_cast<unsigned char>(c) < 32 || c == 127 ? '?' : c;
  }
  return joined;
}

void ChildProgram::end(std::chrono::milliseconds finishGrace) {
  if (pid_ > 0) {
    closeInput();
    if (waitForEnd(finishGrace, {}) != Wait::ended) {
      killpg(pid_, SIGTERM);
      (void)waitForEnd(termGrace, {});
    }
  }
  abandon();  // what is still there is killed
}

void ChildProgram::abandon() {
  if (pid_ > 0) killGroupAndReap();
  closeAll();
}

void ChildProgram::killGroupAndReap() {
  killpg(pid_, SIGKILL);
  int status = 0;
  while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) exitedWith_ = WEXITSTATUS(status);
  pid_ = -1;
  closeFd(pidFd_);
}

void ChildProgram::closeAll() {
  closeFd(input_);
  closeFd(error_);
  closeFd(output_);
}

}  // namespace kolp
