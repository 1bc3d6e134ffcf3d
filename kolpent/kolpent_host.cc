#include "kolpent/kolpent_host.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <spawn.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iostream>
#include <vector>

#include "platform/linux/process/command_line.h"
#include "platform/linux/files/directory_links.h"
#include "platform/linux/terminal/linux_terminal.h"

extern char** environ;

namespace kolp {
namespace {

std::string reason() { return std::strerror(errno); }

[[noreturn]] void fail(const std::string& what) { throw KolpentFailure{"kolpent: " + what}; }

// Closes a file descriptor when it goes out of scope.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

// A time DOS could not show as a date (one localtime cannot convert) is shown as the first
// day DOS knows, 1-01-80 12:00a.
EntryStamp stampOf(const struct stat& st) {
  std::tm local{};
  if (localtime_r(&st.st_mtime, &local) == nullptr) return {};
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min};
}

// The kind, size and time of one name of the directory; the name itself is not copied, as
// the scan of a large directory keeps every name once, in one piece of storage.
void examine(int dirFd, const char* name, HostEntries& entries) {
  struct stat st {};
  if (::fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
    entries.add(name, HostEntry::Kind::other, 0, {});
    return;
  }
  // A symbolic link is listed as the file it leads to only where the program reads it so: a
  // regular file of this directory itself. Any other link is of kind other, and not listed.
  if (S_ISLNK(st.st_mode)) {
    std::optional<LinkedFile> linked = linkedFile(dirFd, name);
    if (!linked) {
      entries.add(name, HostEntry::Kind::other, 0, {});
      return;
    }
    st = linked->info;
  }
  HostEntry::Kind kind = HostEntry::Kind::other;
  std::uint64_t size = 0;
  if (S_ISREG(st.st_mode)) {
    kind = HostEntry::Kind::file;
    size = static_cast<std::uint64_t>(st.st_size);
  } else if (S_ISDIR(st.st_mode)) {
    kind = HostEntry::Kind::directory;
  }
  entries.add(name, kind, size, stampOf(st));
}

std::string absolutePath(const std::string& path) {
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return path;
  std::string out(resolved);
  std::free(resolved);
  return out;
}

bool isExecutableFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// False, with errno telling why, when the bytes could not all be written.
bool writeAll(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

ScannedDirectory scanDirectory(const std::string& path) {
  Descriptor dirFd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dirFd.get() < 0) fail("cannot read the directory " + path + ": " + reason());

  ScannedDirectory scanned;
  scanned.path = absolutePath(path);
  struct stat st {};
  if (::fstat(dirFd.get(), &st) == 0) scanned.selfStamp = stampOf(st);
  if (::fstatat(dirFd.get(), "..", &st, 0) == 0) scanned.parentStamp = stampOf(st);
  struct statvfs fs {};
  if (::fstatvfs(dirFd.get(), &fs) == 0) {
    scanned.bytesFree = static_cast<std::uint64_t>(fs.f_bavail) * fs.f_frsize;
  }

  Descriptor listFd(::dup(dirFd.get()));
  DIR* dir = listFd.get() < 0 ? nullptr : ::fdopendir(listFd.get());
  if (dir == nullptr) fail("cannot read the directory " + path + ": " + reason());
  listFd.release();  // the DIR owns it now
  for (;;) {
    errno = 0;
    const dirent* d = ::readdir(dir);
    if (d == nullptr) break;
    const std::string_view name = d->d_name;
    if (name == "." || name == "..") continue;
    examine(dirFd.get(), d->d_name, scanned.entries);
  }
  const int readError = errno;
  ::closedir(dir);
  if (readError != 0) {
    errno = readError;
    fail("cannot read the directory " + path + ": " + reason());
  }
  return scanned;
}

void replaceDirlist(const std::string& directory, const std::string& bytes) {
  Descriptor dirFd(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dirFd.get() < 0) fail("cannot write DIRLIST in " + directory + ": " + reason());

  // A hidden name, so that a listing made meanwhile leaves it out; O_EXCL and O_NOFOLLOW so
  // that nothing already standing under the name is opened instead.
  std::string tempName;
  int fd = -1;
  for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
    tempName = ".DIRLIST." + std::to_string(::getpid()) + "." + std::to_string(attempt);
    fd = ::openat(dirFd.get(), tempName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                  0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) fail("cannot write DIRLIST in " + directory + ": " + reason());
  Descriptor file(fd);

  auto abandon = [&](const std::string& why) {
    ::unlinkat(dirFd.get(), tempName.c_str(), 0);
    fail("cannot write DIRLIST in " + directory + ": " + why);
  };
  if (!writeAll(file.get(), bytes)) abandon(reason());
  if (::fsync(file.get()) != 0) abandon(reason());
  if (::close(file.release()) != 0) abandon(reason());
  if (::renameat(dirFd.get(), tempName.c_str(), dirFd.get(), "DIRLIST") != 0) abandon(reason());
}

std::optional<std::string> locateKolp(const std::string& besideDirectory,
                                      std::optional<std::string_view> searchPath) {
  const std::string beside = besideDirectory + "/kolp";
  if (isExecutableFile(beside)) return absolutePath(beside);
  if (!searchPath) return std::nullopt;
  std::string_view rest = *searchPath;
  for (;;) {
    const auto colon = rest.find(':');
    const std::string_view entry = rest.substr(0, colon);
    const std::string candidate = (entry.empty() ? std::string(".") : std::string(entry)) + "/kolp";
    if (isExecutableFile(candidate)) return absolutePath(candidate);
    if (colon == std::string_view::npos) return std::nullopt;
    rest.remove_prefix(colon + 1);
  }
}

std::string runningProgramDirectory() {
  std::vector<char> buffer(4096);
  const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
  if (n <= 0) return ".";
  const std::string self(buffer.data(), static_cast<std::size_t>(n));
  const auto slash = self.rfind('/');
  return slash == std::string::npos ? "." : (slash == 0 ? "/" : self.substr(0, slash));
}

std::optional<std::string> whyKolpCannotStart(const std::string& program) {
  // kolp --version, with its output read through a pipe and nothing else of this process.
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return "cannot start " + program + ": " + reason();
  Descriptor reading(ends[0]);
  Descriptor writing(ends[1]);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, writing.get(), STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  char name[] = "kolp";
  char option[] = "--version";
  char* const args[] = {name, option, nullptr};
  pid_t child = -1;
  const int spawned = ::posix_spawn(&child, program.c_str(), &actions, nullptr, args, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return "cannot start " + program + ": " + std::strerror(spawned);
  ::close(writing.release());
  std::string answer;
  char buffer[256];
  for (;;) {
    const ssize_t n = ::read(reading.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0 || answer.size() > 4096) break;
    answer.append(buffer, static_cast<std::size_t>(n));
  }
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0 && answer.rfind("kolp ", 0) == 0) return std::nullopt;
  return "cannot start " + program + ": it does not answer --version as kolp does";
}

void startKolp(const std::string& program, const std::string& directory, bool batch) {
  if (::chdir(directory.c_str()) != 0) fail("cannot enter the directory " + directory + ": " + reason());
  char name[] = "kolp";
  char option[] = "--batch";
  char* const args[] = {name, batch ? option : nullptr, nullptr};
  ::execv(program.c_str(), args);
  fail("cannot start " + program + ": " + reason());
}

namespace {

const ProgramUsage usage{
    "kolpent", "[--batch] [--] [DIRECTORY]",
    "Lists DIRECTORY (the current directory when none is given) into its DIRLIST, then\n"
    "starts kolp there to catalog it into CATALOG.\n"
    "\n"
    "  --batch    no terminal needed: kolp --batch is started\n"
    "  --help     show this help and end\n"
    "  --version  show the version and end\n"
    "\n"
    "Exit status: that of kolp; 1 when the terminal cannot be used, the directory cannot\n"
    "be read, DIRLIST cannot be written or kolp cannot be started (nothing is written\n"
    "then); 2 for a wrong command line.\n"};

}  // namespace

int runKolpent(int argc, const char* const* argv) {
  const CommandLine line = parseCommandLine(argc, argv);
  if (auto status = answerStandardOptions(line, usage, stdout, stderr)) return *status;
  if (line.operands.size() > 1) {
    std::cerr << "kolpent: one directory at most\n" << usageText(usage);
    return 2;
  }
  const std::string directory = line.operands.empty() ? "." : line.operands.front();
  try {
    // Everything that can be checked is checked before DIRLIST is written, so that a run
    // that cannot start changes nothing: the terminal kolp will need, the directory, kolp.
    if (!line.batch) {
      if (auto problem = LinuxTerminal::whyUnusable("kolpent")) throw KolpentFailure{*problem};
    }
    const ScannedDirectory scanned = scanDirectory(directory);
    const char* searchPath = std::getenv("PATH");
    const auto program = locateKolp(runningProgramDirectory(),
                                    searchPath ? std::optional<std::string_view>(searchPath) : std::nullopt);
    if (!program) fail("cannot find kolp beside kolpent or on the search path");
    if (auto problem = whyKolpCannotStart(*program)) fail(*problem);
    replaceDirlist(directory, dirlistBytes(scanned));
    startKolp(*program, directory, line.batch);
  } catch (const KolpentFailure& failure) {
    std::cerr << failure.message << "\n";
    return 1;
  }
}

}  // namespace kolp
