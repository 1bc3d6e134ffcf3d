#include "platform/linux/documents/reader_processes.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/linux/documents/reader_confinement.h"
#include "platform/linux/formats/document_bytes.h"
#include "platform/linux/formats/document_limits.h"
#include "platform/linux/formats/document_text.h"

namespace kolp {

namespace {

using Clock = std::chrono::steady_clock;

// An answer (readerAnswer) is a length, then the fields: whether the file reads as a text, its
// bytes, the subject, the title and how its bytes are read, each field a length and its bytes.
// It holds no more than this program keeps: of a document, its text (documentFileTextBytes)
// and its properties (propertyBytesKept each); of a text file read with some of its lines
// made anew (an e-mail), its start (mailTextBytes). A reader that answers more is not
// believed: it is killed, and the document reads as its bytes.
constexpr std::uint32_t longestAnswer =
    1 + 4 * sizeof(std::uint32_t) + std::max(documentFileTextBytes + 2 * propertyBytesKept, mailTextBytes) + 1;

bool keptWhole(const ConvertedText& text) {
  const std::size_t textBytes = text.utf8Start ? mailTextBytes : documentFileTextBytes;
  return text.bytes.size() <= textBytes && text.properties.subject.size() <= propertyBytesKept &&
         text.properties.title.size() <= propertyBytesKept;
}

void appendNumber(std::string& out, std::uint32_t number) {
  out.append(reinterpret_cast<const char*>(&number), sizeof number);
}

void appendField(std::string& out, std::string_view field) {
  appendNumber(out, static_cast<std::uint32_t>(field.size()));
  out += field;
}

// How the bytes of a text are read (ConvertedText::utf8Start), as a field.
constexpr std::string_view toldByTheBytes = "";
constexpr std::string_view toldUtf8 = "u";
constexpr std::string_view toldPc = "p";

bool takeField(std::string_view& from, std::string& field) {
  std::uint32_t length = 0;
  if (from.size() < sizeof length) return false;
  std::memcpy(&length, from.data(), sizeof length);
  from.remove_prefix(sizeof length);
  if (from.size() < length) return false;
  field = from.substr(0, length);
  from.remove_prefix(length);
  return true;
}

// The fields of an answer; false when they are not whole.
bool fieldsOf(std::string_view fields, std::optional<ConvertedText>& text) {
  if (fields.empty()) return false;
  const bool read = fields[0] == '\1';
  fields.remove_prefix(1);
  if (!read) return fields.empty();
  ConvertedText converted;
  std::string encoding;
  if (!takeField(fields, converted.bytes) || !takeField(fields, converted.properties.subject) ||
      !takeField(fields, converted.properties.title) || !takeField(fields, encoding) || !fields.empty()) {
    return false;
  }
  if (encoding == toldUtf8 || encoding == toldPc) {
    converted.utf8Start = encoding == toldUtf8;
  } else if (encoding != toldByTheBytes) {
    return false;
  }
  if (!keptWhole(converted)) return false;
  text = std::move(converted);
  return true;
}

// An open file goes to the other process as a descriptor of its own, beside one byte.
bool sendDescriptor(int socket, int fd) {
  char byte = 'd';
  iovec data{&byte, 1};
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
  msghdr message{};
  message.msg_iov = &data;
  message.msg_iovlen = 1;
  message.msg_control = control;
  message.msg_controllen = sizeof control;
  cmsghdr* header = CMSG_FIRSTHDR(&message);
  header->cmsg_level = SOL_SOCKET;
  header->cmsg_type = SCM_RIGHTS;
  header->cmsg_len = CMSG_LEN(sizeof(int));
  std::memcpy(CMSG_DATA(header), &fd, sizeof fd);
  ssize_t sent;
  do {
    sent = ::sendmsg(socket, &message, MSG_NOSIGNAL);
  } while (sent < 0 && errno == EINTR);
  return sent == 1;
}

enum class Received { all, timedOut, ended, interrupted };

// Descriptors that end a wait for a reader when they turn readable (-1 for none): the end
// request's and the give-up of the documents.
using Interrupts = std::array<int, 2>;

// Fills `room` from the socket before the deadline, unless an interrupt comes first.
Received receiveAll(int socket, std::span<char> room, Clock::time_point deadline, const Interrupts& interrupts) {
  while (!room.empty()) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return Received::timedOut;
    pollfd ready[] = {{socket, POLLIN, 0}, {interrupts[0], POLLIN, 0}, {interrupts[1], POLLIN, 0}};
    int polled = ::poll(ready, std::size(ready), static_cast<int>(left.count()));
    if (polled < 0 && errno == EINTR) continue;  // an end request makes its descriptor readable
    if (polled == 0) return Received::timedOut;
    if (polled < 0) return Received::ended;
    if (ready[1].revents != 0 || ready[2].revents != 0) return Received::interrupted;
    ssize_t got = ::read(socket, room.data(), room.size());
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return Received::ended;
    room = room.subspan(static_cast<std::size_t>(got));
  }
  return Received::all;
}

// Failures of a start that tell of a host with nothing left to start a process with, not of
// the reader program.
bool isShortage(int error) {
  return error == EMFILE || error == ENFILE || error == ENOMEM || error == EAGAIN || error == ENOBUFS;
}

// The reader program of `places`: the first that can be run, else the first there is, whose
// start then tells why it cannot be; nothing when there is none.
std::optional<std::string> chosenProgram(const std::vector<std::string>& places) {
  for (const std::string& place : places) {
    if (::access(place.c_str(), X_OK) == 0) return place;
  }
  for (const std::string& place : places) {
    struct stat info {};
    if (::stat(place.c_str(), &info) == 0) return place;
  }
  return std::nullopt;
}

// "A, B and C".
std::string listed(const std::vector<std::string>& places) {
  std::string list;
  for (std::size_t i = 0; i < places.size(); ++i) {
    if (i > 0) list += i + 1 == places.size() ? " and " : ", ";
    list += places[i];
  }
  return list;
}

// A build with a sanitizer keeps the reader's error output, where the sanitizer reports.
constexpr bool readerKeepsErrorOutput = readerSanitized;

// Starts the reader program with the socket as its descriptor 3, nothing but /dev/null on its
// standard input and output (and its error output, which is the terminal of the screen),
// every signal at its default and none blocked (the read-ahead's workers block them all), and
// an environment of its own.
pid_t spawnReader(const std::string& program, int socket, int& error) {
  posix_spawn_file_actions_t files;
  posix_spawnattr_t attributes;
  ::posix_spawn_file_actions_init(&files);
  ::posix_spawn_file_actions_adddup2(&files, socket, readerSocket);
  ::posix_spawn_file_actions_addopen(&files, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  ::posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  if (!readerKeepsErrorOutput) ::posix_spawn_file_actions_addopen(&files, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  ::posix_spawnattr_init(&attributes);
  sigset_t all;
  sigset_t none;
  ::sigfillset(&all);
  ::sigemptyset(&none);
  ::posix_spawnattr_setsigdefault(&attributes, &all);
  ::posix_spawnattr_setsigmask(&attributes, &none);
  ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
  std::vector<std::string> environment = readerEnvironment();
  std::vector<char*> variables;
  for (std::string& variable : environment) variables.push_back(variable.data());
  variables.push_back(nullptr);
  pid_t pid = -1;
  error = ::posix_spawn(&pid, program.c_str(), &files, &attributes, argv, variables.data());
  if (error != 0) pid = -1;
  ::posix_spawnattr_destroy(&attributes);
  ::posix_spawn_file_actions_destroy(&files);
  return pid;
}

}  // namespace

std::vector<std::string> readerPlaces() {
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return {};
  return {self.parent_path() / readerProgramName,
          self.parent_path().parent_path() / "libexec" / "kolp" / readerProgramName};
}

std::string readerAnswer(const std::optional<ConvertedText>& text) {
  std::string fields(1, text ? '\1' : '\0');
  if (text) {
    appendField(fields, text->bytes);
    appendField(fields, text->properties.subject);
    appendField(fields, text->properties.title);
    appendField(fields, !text->utf8Start ? toldByTheBytes : *text->utf8Start ? toldUtf8 : toldPc);
  }
  std::string answer;
  appendNumber(answer, static_cast<std::uint32_t>(fields.size()));
  return answer + fields;
}

class ReaderProcesses::Process {
 public:
  // The process answered; it had ended, or ended before it answered; it gave no answer in
  // time, or one that makes no sense; it ended before it was ever ready; the wait was
  // interrupted.
  enum class Outcome { answered, ended, failed, neverReady, interrupted };

  // A new reader process, or nothing when the host will not make one, `error` telling why. Its
  // socket lies on the table of the thread that starts it; `keeper` closes it there when it
  // is of the keeper's table.
  static std::unique_ptr<Process> start(const std::string& program, TableKeeper& keeper, int& error) {
    int sockets[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets) != 0) {
      error = errno;
      return nullptr;
    }
    const pid_t pid = spawnReader(program, sockets[1], error);
    ::close(sockets[1]);
    if (pid < 0) {
      ::close(sockets[0]);
      return nullptr;
    }
    return std::unique_ptr<Process>(new Process(pid, sockets[0], tableHere(), keeper));
  }

  // Whatever it is doing, it is ended and waited for. Its socket is closed only on the table
  // it lies on: on another, its number is another file. A socket of a worker's own table goes
  // with that table, when the worker's thread ends.
  ~Process() {
    if (!reaped_) {
      ::kill(pid_, SIGKILL);
      while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
      }
    }
    if (table_ == tableHere()) {
      ::close(socket_.shared());
    } else if (table_ == keeper_.table()) {
      keeper_.run([this] { ::close(socket_.shared()); });
    }
  }
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  // Whether the calling thread may use it: its socket lies on this thread's table, or on the
  // shared table, which any thread reaches (by a duplicate of its own on a table of its own).
  bool usableHere() const { return table_ == tableHere() || table_ == 0; }

  // Hands the file over and waits for what it reads as, after the word that the process is
  // ready when it has not said it yet. After anything but an answer the process is of no
  // more use.
  Outcome read(int fd, std::optional<ConvertedText>& text, const Interrupts& interrupts) {
    const int socket = table_ == tableHere() ? socket_.shared() : descriptorHere(socket_);
    if (socket < 0 || !sendDescriptor(socket, fd)) return ready_ ? Outcome::ended : Outcome::neverReady;
    const Clock::time_point deadline = Clock::now() + maxDocumentReadTime;
    if (!ready_) {
      char word = 0;
      Received received = receiveAll(socket, std::span(&word, 1), deadline, interrupts);
      if (received == Received::interrupted) return Outcome::interrupted;
      if (received == Received::ended) return Outcome::neverReady;
      if (received == Received::timedOut || word != readerReadyByte) return Outcome::failed;
      ready_ = true;
    }
    std::uint32_t length = 0;
    Received received =
        receiveAll(socket, std::span(reinterpret_cast<char*>(&length), sizeof length), deadline, interrupts);
    if (received == Received::interrupted) return Outcome::interrupted;
    if (received == Received::ended) return Outcome::ended;
    if (received == Received::timedOut || length > longestAnswer) return Outcome::failed;
    std::string fields(length, '\0');
    received = receiveAll(socket, fields, deadline, interrupts);
    if (received == Received::interrupted) return Outcome::interrupted;
    if (received != Received::all || !fieldsOf(fields, text)) return Outcome::failed;
    return Outcome::answered;
  }

  // How a process that ended before it was ready ended: "it ended before it was ready, with
  // exit status 127". It has let its end of the socket go, so it is ending; it is given a
  // tenth of a second to, then killed.
  std::string howItEnded() {
    if (const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0)); pidfd >= 0) {
      pollfd ended{pidfd, POLLIN, 0};
      while (::poll(&ended, 1, 100) < 0 && errno == EINTR) {
      }
      ::close(pidfd);
    }
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) != pid_) {
      ::kill(pid_, SIGKILL);
      while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
      }
    }
    reaped_ = true;
    std::string how = "it ended before it was ready";
    if (WIFEXITED(status) && WEXITSTATUS(status) == unconfinedReaderStatus) return "it could not confine itself";
    if (WIFEXITED(status)) return how + ", with exit status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) return how + ", killed by " + ::strsignal(WTERMSIG(status));
    return how;
  }

 private:
  Process(pid_t pid, int socket, std::uint64_t table, TableKeeper& keeper)
      : pid_(pid), socket_(socket), table_(table), keeper_(keeper) {}
  pid_t pid_;
  SharedDescriptor socket_;  // on table_
  std::uint64_t table_;      // the table of descriptors its socket lies on
  TableKeeper& keeper_;
  bool ready_ = false;   // it has said it is ready
  bool reaped_ = false;  // it has been waited for
};

ReaderProcesses::ReaderProcesses(std::vector<std::string> places, int endDescriptor)
    : places_(std::move(places)),
      endDescriptor_(endDescriptor),
      giveUp_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
      program_(chosenProgram(places_)) {}

ReaderProcesses::~ReaderProcesses() {
  idle_.clear();
  if (giveUp_.shared() >= 0) ::close(giveUp_.shared());
}

int ReaderProcesses::processesStarted() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return started_;
}

std::optional<ConvertedText> ReaderProcesses::textOf(int fd, std::span<const std::uint8_t> start, int& shortage) {
  shortage = 0;
  const DocumentKind kind = documentKind(start);
  if (kind == DocumentKind::none) return std::nullopt;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  if (kind != DocumentKind::utf16Text) return readInProcess(fd, shortage);
  DescriptorBytes bytes(fd, static_cast<std::uint64_t>(info.st_size));
  return utf16ConvertedText(bytes);
}

std::optional<std::string> ReaderProcesses::trouble() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return trouble_;
}

// The first trouble is the one told; the program is not started again after it.
void ReaderProcesses::recordTrouble(const std::string& words) {
  std::lock_guard<std::mutex> lock(mutex_);
  program_.reset();
  if (!trouble_) trouble_ = "cannot start " + words + ": word-processor documents and PDFs read as their bytes";
}

std::optional<std::string> ReaderProcesses::programToStart() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return program_;
}

void ReaderProcesses::giveUp() {
  const eventfd_t one = 1;
  const int giveUp = descriptorHere(giveUp_);
  if (giveUp >= 0 && ::write(giveUp, &one, sizeof one) < 0) {
    // A counter that cannot take one more has been written already.
  }
}

bool ReaderProcesses::givenUp() const {
  pollfd ends[] = {{descriptorHere(giveUp_), POLLIN, 0}, {descriptorHere(endDescriptor_), POLLIN, 0}};
  return ::poll(ends, std::size(ends), 0) > 0;
}

// An idle reader process may have ended meanwhile (the terminal's hang-up reaches it too, and
// it ends itself once its processor time is spent), or end before it answers: then a new one
// is started for the document, once. A process started for the document that ends before it
// answers (a library crashed, or ran out of memory and ended it), or one that gave no answer
// in time, is not tried again. A reader program that cannot be started, or whose
// process ends before it is ready (a library it needs is missing), is not started again.
std::optional<ConvertedText> ReaderProcesses::readInProcess(int fd, int& shortage) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (givenUp()) return std::nullopt;
    std::unique_ptr<Process> process = takeIdle();
    const bool idle = process != nullptr;
    std::optional<std::string> program;
    if (!process) {
      program = programToStart();
      if (!program) {
        // It has failed to start, or none of the places holds it.
        if (!trouble()) {
          recordTrouble(places_.empty() ? std::string(readerProgramName) + ": the place of this program cannot be told"
                                      : "the reader program, looked for as " + listed(places_) + ": " +
                                            std::strerror(ENOENT));
        }
        return std::nullopt;
      }
      // Started on the keeper's table, when it is the shared one, whose sockets every thread
      // reaches; else on this thread's own.
      int error = 0;
      auto start = [&] { process = Process::start(*program, keeper_, error); };
      if (keeper_.table() == 0) {
        keeper_.run(start);
      } else {
        start();
      }
      if (!process) {
        if (isShortage(error)) {
          shortage = error;
        } else {
          recordTrouble(*program + ": " + std::strerror(error));
        }
        return std::nullopt;
      }
      std::lock_guard<std::mutex> lock(mutex_);
      ++started_;
    }
    std::optional<ConvertedText> text;
    const Process::Outcome outcome =
        process->read(fd, text, {descriptorHere(endDescriptor_), descriptorHere(giveUp_)});
    switch (outcome) {
      case Process::Outcome::answered:
        giveBack(std::move(process));
        return text;
      case Process::Outcome::neverReady:
        // Unless the signal that ends the run ended it too (at a terminal they share theirs).
        if (!givenUp()) recordTrouble(program.value_or(readerProgramName) + ": " + process->howItEnded());
        return std::nullopt;
      case Process::Outcome::failed:
      case Process::Outcome::interrupted:
        return std::nullopt;  // the process is killed here
      case Process::Outcome::ended:
        if (!idle) return std::nullopt;
        break;
    }
  }
  return std::nullopt;
}

// A process started on the shared table serves any thread; one whose socket lies on a worker's
// own table (the keeper had no thread to start it on) serves that worker only. So no more
// processes are started than documents are read at once.
std::unique_ptr<ReaderProcesses::Process> ReaderProcesses::takeIdle() {
  std::lock_guard<std::mutex> lock(mutex_);
  auto found = std::find_if(idle_.rbegin(), idle_.rend(), [](const auto& idle) { return idle->usableHere(); });
  if (found == idle_.rend()) return nullptr;
  std::unique_ptr<Process> process = std::move(*found);
  idle_.erase(std::next(found).base());
  return process;
}

void ReaderProcesses::giveBack(std::unique_ptr<Process> process) {
  std::lock_guard<std::mutex> lock(mutex_);
  idle_.push_back(std::move(process));
}

}  // namespace kolp
