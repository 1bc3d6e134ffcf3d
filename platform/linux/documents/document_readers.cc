#include "platform/linux/documents/document_readers.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <exception>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/linux/formats/document_bytes.h"
#include "platform/linux/formats/document_limits.h"

namespace kolp {

namespace {

using Clock = std::chrono::steady_clock;

// An answer (readerAnswer) is a length, then the fields: whether the file reads as a text, its
// bytes, the subject, the title and how its bytes are read, each field a length and its bytes.
constexpr std::uint32_t longestAnswer = 1u << 20;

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

enum class Received { all, timedOut, ended };

// Fills `room` from the socket before the deadline.
Received receiveAll(int socket, std::span<char> room, Clock::time_point deadline) {
  while (!room.empty()) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return Received::timedOut;
    pollfd ready{socket, POLLIN, 0};
    int polled = ::poll(&ready, 1, static_cast<int>(left.count()));
    if (polled < 0 && errno == EINTR) continue;  // a signal is taken by the pass afterwards
    if (polled == 0) return Received::timedOut;
    if (polled < 0) return Received::ended;
    ssize_t got = ::read(socket, room.data(), room.size());
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return Received::ended;
    room = room.subspan(static_cast<std::size_t>(got));
  }
  return Received::all;
}

// The file of the reader program: beside this program's own (in the build tree), or where the
// package installs it, in libexec/kolp beside the bin directory that holds this program.
std::optional<std::string> readerProgram() {
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return std::nullopt;
  for (const std::filesystem::path& candidate :
       {self.parent_path() / readerProgramName, self.parent_path().parent_path() / "libexec" / "kolp" / readerProgramName}) {
    if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
  }
  return std::nullopt;
}

// A build with a sanitizer keeps the reader's error output, where the sanitizer reports.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool readerKeepsErrorOutput = true;
#else
constexpr bool readerKeepsErrorOutput = false;
#endif

// Starts the reader program with the socket as its descriptor 3, nothing but /dev/null on its
// standard input and output (and its error output, which is the terminal of the screen),
// every signal at its default and none blocked (the read-ahead's workers block them all).
pid_t spawnReader(const std::string& program, int socket) {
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
  pid_t pid = -1;
  if (::posix_spawn(&pid, program.c_str(), &files, &attributes, argv, environ) != 0) pid = -1;
  ::posix_spawnattr_destroy(&attributes);
  ::posix_spawn_file_actions_destroy(&files);
  return pid;
}

}  // namespace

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

class DocumentReaders::Process {
 public:
  // The process answered; it had ended, or ended before it answered; it gave no answer in
  // time, or one that makes no sense.
  enum class Outcome { answered, ended, failed };

  // A new reader process, or nothing when the host will not make one.
  static std::unique_ptr<Process> start(const std::string& program) {
    int sockets[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets) != 0) return nullptr;
    const pid_t pid = spawnReader(program, sockets[1]);
    ::close(sockets[1]);
    if (pid < 0) {
      ::close(sockets[0]);
      return nullptr;
    }
    return std::unique_ptr<Process>(new Process(pid, sockets[0]));
  }

  // Whatever it is doing, it is ended and waited for.
  ~Process() {
    ::close(socket_);
    ::kill(pid_, SIGKILL);
    while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  // Hands the file over and waits for what it reads as. After anything but an answer the
  // process is of no more use.
  Outcome read(int fd, std::optional<ConvertedText>& text) {
    if (!sendDescriptor(socket_, fd)) return Outcome::ended;
    const Clock::time_point deadline = Clock::now() + maxDocumentReadTime;
    std::uint32_t length = 0;
    Received received = receiveAll(socket_, std::span(reinterpret_cast<char*>(&length), sizeof length), deadline);
    if (received == Received::ended) return Outcome::ended;
    if (received == Received::timedOut || length > longestAnswer) return Outcome::failed;
    std::string fields(length, '\0');
    if (receiveAll(socket_, fields, deadline) != Received::all || !fieldsOf(fields, text)) return Outcome::failed;
    return Outcome::answered;
  }

 private:
  Process(pid_t pid, int socket) : pid_(pid), socket_(socket) {}
  pid_t pid_;
  int socket_;
};

DocumentReaders::DocumentReaders() : program_(readerProgram()) {}
DocumentReaders::~DocumentReaders() = default;

int DocumentReaders::processesStarted() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return started_;
}

std::optional<ConvertedText> DocumentReaders::textOf(int fd, std::span<const std::uint8_t> start) {
  const DocumentKind kind = documentKind(start);
  if (kind == DocumentKind::none) return std::nullopt;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  if (kind != DocumentKind::utf16Text) return readInProcess(fd);
  DescriptorBytes bytes(fd, static_cast<std::uint64_t>(info.st_size));
  return utf16ConvertedText(bytes);
}

// An idle reader process may have ended meanwhile (the terminal's hang-up reaches it too), or
// end before it answers: then a new one is started for the document, once. One that gave no
// answer in time is not tried again.
std::optional<ConvertedText> DocumentReaders::readInProcess(int fd) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    std::unique_ptr<Process> process = takeIdle();
    if (!process) {
      if (!program_) return std::nullopt;
      process = Process::start(*program_);
      if (!process) return std::nullopt;
      std::lock_guard<std::mutex> lock(mutex_);
      ++started_;
    }
    std::optional<ConvertedText> text;
    const Process::Outcome outcome = process->read(fd, text);
    if (outcome == Process::Outcome::answered) {
      giveBack(std::move(process));
      return text;
    }
    if (outcome == Process::Outcome::failed) return std::nullopt;
  }
  return std::nullopt;
}

std::unique_ptr<DocumentReaders::Process> DocumentReaders::takeIdle() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (idle_.empty()) return nullptr;
  std::unique_ptr<Process> process = std::move(idle_.back());
  idle_.pop_back();
  return process;
}

void DocumentReaders::giveBack(std::unique_ptr<Process> process) {
  std::lock_guard<std::mutex> lock(mutex_);
  idle_.push_back(std::move(process));
}

}  // namespace kolp
