#pragma once
// Programs of the host that kolp and kolpent start: found on the search path and started
// directly, never through a shell, with their arguments as a list, so that no character of a
// queue's or a directory's name can change what runs. A child runs in a process group of its
// own, so that the terminal's signals (Ctrl-C, Ctrl-Z, a hang-up) reach only the program that
// started it, with every signal at its default and none blocked. Its standard input is a pipe
// from the parent or /dev/null; its standard output and error are kept through pipes or go to
// /dev/null. Every child started is reaped before the object is gone.

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kolp {

// Whether the path names a regular file that this process may execute.
bool isProgramFile(const std::string& path);

// The first program called `name` in the directories of `searchPath`, which are separated by
// colons; an empty entry is the current directory. A directory or a file that may not be
// executed is passed over. Nothing when there is none.
std::optional<std::string> findOnPath(std::string_view name, std::string_view searchPath);

// The search path of this process: $PATH, or the usual directories of programs when it is
// unset.
std::string searchPathOfThisProcess();

// Replaces this process by the program with these arguments (the first is the name it is
// given), keeping everything else: the terminal, the environment, the directory. Returns only
// when it could not be started, with the errno that says why.
int replaceProcessWith(const std::string& program, const std::vector<std::string>& arguments);

class ChildProgram {
 public:
  // A standard stream of the child: a pipe to or from the parent, or /dev/null.
  enum class Stream { pipe, devNull };
  struct Streams {
    Stream input = Stream::pipe;
    Stream output = Stream::devNull;
    Stream error = Stream::pipe;
  };

  ChildProgram() = default;
  // Ends the child as end() does.
  ~ChildProgram();
  ChildProgram(const ChildProgram&) = delete;
  ChildProgram& operator=(const ChildProgram&) = delete;

  // Starts the program at `program` (a path, not searched) with the arguments given, the first
  // being the name it is given, in the given environment (the parent's own when empty). Gives
  // 0, or the errno that says why it could not be started; a file that is no program the
  // system can run (no "#!" line, say) is refused with ENOEXEC, never handed to a shell.
  int start(const std::string& program, const std::vector<std::string>& arguments, Streams streams,
            const std::vector<std::string>& environment = {});
  bool running() const { return pid_ > 0; }
  // The child's process id, which is also its process group's; -1 when none runs.
  int pid() const { return pid_; }

  // The write end of the child's standard input when it is a pipe: non-blocking, closed on
  // exec; -1 when there is none.
  int input() const { return input_; }
  // Closes the child's standard input: it has had every byte.
  void closeInput();

  enum class Wait { ended, timedOut, stopped };
  // Waits until the child has ended (it is then reaped), at most `limit` (no limit when
  // nothing), and less when `stop` says so (asked at least every 50 ms). The child's end ends the
  // wait at once. What it writes to
  // its kept streams is gathered meanwhile.
  Wait waitForEnd(std::optional<std::chrono::milliseconds> limit, const std::function<bool()>& stop);

  // After an ended wait: whether the child exited with status 0.
  bool succeeded() const { return exitedWith_ == 0; }
  // What it wrote to its standard error, its lines joined by "; ", control characters shown
  // as "?": a message fit for a terminal.
  std::string message() const;
  // What it wrote to its standard output, when that was kept (64 KiB at most).
  const std::string& output() const { return out_; }

  // How long a child whose input was closed early may take to finish on its own before it
  // is asked to end.
  static constexpr std::chrono::milliseconds defaultFinishGrace{2000};

  // Ends the child if it still runs: its input is closed, so that a child that is well gets
  // `finishGrace` to finish on its own; then its process group gets SIGTERM and, a second
  // later, SIGKILL. The child is reaped.
  void end(std::chrono::milliseconds finishGrace = defaultFinishGrace);
  // Ends the child at once, when its work is no longer wanted: its process group gets
  // SIGKILL and it is reaped.
  void abandon();

 private:
  void drain(int& fd, std::string& into);
  // The child's process group gets SIGKILL, and the child is reaped.
  void killGroupAndReap();
  void closeAll();

  int pid_ = -1;
  int pidFd_ = -1;  // the child's pidfd, readable once it has ended; -1 where the kernel has none
  int input_ = -1;
  int error_ = -1;
  int output_ = -1;
  std::string err_;
  std::string out_;
  std::optional<int> exitedWith_;  // the exit status; nothing while running or after a signal
};

}  // namespace kolp
