#pragma once
// A program of the print service (its client `lp`, or `lpstat`) run as a child process: found
// on PATH and started directly, without a shell, in a process group of its own so that the
// terminal's signals (Ctrl-C, Ctrl-Z, a hang-up) reach only kolp. Its standard input is a pipe
// from kolp, its standard output goes to a pipe or to /dev/null, its standard error is kept
// as its message. Every process it starts is reaped before the object is gone.

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kolp {

// Whether a program of this name is an executable file in one of the directories of PATH.
bool foundOnPath(const std::string& name);

class ClientProcess {
 public:
  enum class Output { discarded, kept };
  ClientProcess() = default;
  // Ends the client as end() does.
  ~ClientProcess();
  ClientProcess(const ClientProcess&) = delete;
  ClientProcess& operator=(const ClientProcess&) = delete;

  // Starts argv[0] with the other elements as its arguments, in the given environment (the
  // program's own when empty). Gives 0, or the errno that says why it could not be started.
  int start(const std::vector<std::string>& argv, Output output,
            const std::vector<std::string>& environment = {});
  bool running() const { return pid_ > 0; }

  // The write end of the client's standard input: non-blocking, closed on exec.
  int input() const { return input_; }
  // Closes the client's standard input: it has had every byte.
  void closeInput();

  enum class Wait { ended, timedOut, stopped };
  // Waits until the client has ended (it is then reaped), at most `limit`, and less when
  // `stop` says so (asked at least every 50 ms). Its standard error and output are kept
  // meanwhile.
  Wait waitForEnd(std::chrono::milliseconds limit, const std::function<bool()>& stop);

  // After an ended wait: whether the client exited with status 0.
  bool succeeded() const { return exitedWith_ == 0; }
  // What it wrote to standard error, its lines joined by "; ".
  std::string message() const;
  // What it wrote to standard output, when that was kept.
  const std::string& output() const { return out_; }

  // Ends the client if it still runs: its input is closed, so that a client that is well
  // gets a short while to finish on its own; then its process group gets SIGTERM and at last
  // SIGKILL. The client is reaped.
  void end();
  // Ends the client at once, when its work is no longer wanted: its process group gets
  // SIGKILL and it is reaped.
  void abandon();

 private:
  void drain(int& fd, std::string& into);
  void reap(int status);
  // The client's process group gets SIGKILL, and the client is reaped.
  void killGroupAndReap();
  void closeAll();

  int pid_ = -1;
  int input_ = -1;
  int error_ = -1;
  int stdout_ = -1;
  std::string err_;
  std::string out_;
  std::optional<int> exitedWith_;  // the exit status; nothing while running or after a signal
};

}  // namespace kolp
