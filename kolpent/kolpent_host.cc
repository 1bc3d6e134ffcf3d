#include "kolpent/kolpent_host.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iostream>
#include <vector>

#include "dos_names/long_name_column.h"
#include "platform/linux/batch/batch_lines.h"
#include "platform/linux/process/command_line.h"
#include "platform/linux/files/directory_links.h"
#include "platform/linux/process/child_program.h"
#include "platform/linux/process/file_size_limit.h"
#include "platform/linux/files/replacement_file.h"
#include "platform/linux/terminal/linux_terminal.h"

namespace kolp {
namespace {

std::string reason() { return std::strerror(errno); }

constexpr std::string_view programPrefix = "kolpent: ";

[[noreturn]] void fail(const std::string& what) { throw KolpentFailure{std::string(programPrefix) + what}; }

// A failure's line: after "kolpent: ", in batch mode, the directory's label; a name in it is
// shown without its control characters.
std::string failureLine(const std::string& message, const std::optional<std::string>& label) {
  if (!label || message.rfind(programPrefix, 0) != 0) return shownText(message);
  return errorLineStart("kolpent", *label) + shownText(message.substr(programPrefix.size()));
}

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

// Fails as fail does, once the entry has been removed from the directory.
[[noreturn]] void failRemoving(int directoryFd, const std::string& entry, const std::string& what) {
  const int error = errno;
  if (directoryFd >= 0) ::unlinkat(directoryFd, entry.c_str(), 0);
  errno = error;
  fail(what);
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
    // What a kolpent killed between the hidden name of its DIRLIST and the rename left goes
    // on the way (see removeIfLeftOver), and is not listed.
    if (name.front() == '.' && removeIfLeftOver(dirFd.get(), "DIRLIST", d->d_name)) continue;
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

EarlierListing readEarlierListing(const std::string& directory, std::uint64_t limit) {
  EarlierListing earlier;
  auto noteWhy = [&](const std::string& what) { earlier.note = what + "; its names get new aliases"; };
  const std::string name = directory + "/DIRLIST";
  // Not through a link, and without waiting on a pipe put under the name.
  Descriptor fd(::open(name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  struct stat st {};
  if (fd.get() < 0) {
    if (errno == ENOENT || errno == EISDIR) return earlier;  // a directory fails its replacement, which says so
    noteWhy("cannot read the earlier DIRLIST in " + directory + ": " +
            (errno == ELOOP ? std::string("it is a symbolic link") : reason()));
    return earlier;
  }
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
    if (!S_ISDIR(st.st_mode)) noteWhy("the earlier DIRLIST in " + directory + " is not a regular file");
    return earlier;
  }
  std::vector<char> buffer(64 * 1024);
  std::uint64_t done = 0;
  while (done < limit) {
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), limit - done));
    const ssize_t n = ::read(fd.get(), buffer.data(), want);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      earlier.note = "cannot read the earlier DIRLIST in " + directory + " to its end: " + reason() +
                     "; the names it lists after that get new aliases";
      break;
    }
    if (n == 0) break;
    earlier.aliases.read(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
    done += static_cast<std::uint64_t>(n);
  }
  if (done >= limit && static_cast<std::uint64_t>(st.st_size) > limit) {
    earlier.note = "the earlier DIRLIST in " + directory + " is longer than a listing of it can be: " +
                   "the names it lists after its first " + std::to_string(limit) + " bytes get new aliases";
  }
  earlier.aliases.finish();
  return earlier;
}

std::uint64_t earlierListingLimit(std::size_t entryCount) {
  constexpr std::uint64_t longestLine = longestWholeLine + 2;
  constexpr std::uint64_t forNamesGone = 16 << 20;
  return forNamesGone + longestLine * (static_cast<std::uint64_t>(entryCount) + 2);
}

std::string writeNewDirlist(const std::string& directory, const std::string& bytes) {
  const auto failWith = [&](int error) {
    errno = error;
    fail("cannot write DIRLIST in " + directory + ": " + reason());
  };
  Descriptor dirFd(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dirFd.get() < 0) failWith(errno);

  // A new file beside DIRLIST, with the rights of the one it replaces (see
  // replacement_file.h); nothing of it is left when anything fails before it is let go under
  // its hidden name. It takes the name while it is still open: a file made without a name is
  // gone once its last descriptor is closed.
  ReplacementFile replacement;
  int fd = -1;
  if (int error = replacement.create(dirFd.get(), "DIRLIST", fd); error != 0) failWith(error);
  Descriptor file(fd);
  if (!writeAll(file.get(), bytes) || ::fsync(file.get()) != 0) failWith(errno);
  std::optional<std::string> hidden = replacement.keepHidden();
  if (!hidden) failWith(errno);
  if (::close(file.release()) != 0) {
    const int error = errno;
    ::unlinkat(dirFd.get(), hidden->c_str(), 0);
    failWith(error);
  }
  return *hidden;
}

std::optional<std::string> locateKolp(const std::string& besideDirectory,
                                      std::optional<std::string_view> searchPath) {
  const std::string beside = besideDirectory + "/kolp";
  if (isProgramFile(beside)) return absolutePath(beside);
  if (!searchPath) return std::nullopt;
  if (std::optional<std::string> found = findOnPath("kolp", *searchPath)) return absolutePath(*found);
  return std::nullopt;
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
  ChildProgram kolp;
  const ChildProgram::Streams streams{ChildProgram::Stream::devNull, ChildProgram::Stream::pipe,
                                      ChildProgram::Stream::devNull};
  if (int failure = kolp.start(program, {"kolp", "--version"}, streams)) {
    return "cannot start " + program + ": " + std::strerror(failure);
  }
  (void)kolp.waitForEnd(std::nullopt, {});
  if (kolp.succeeded() && kolp.output().rfind("kolp ", 0) == 0) return std::nullopt;
  return "cannot start " + program + ": it does not answer --version as kolp does";
}

void startKolp(const std::string& program, const std::string& directory, bool batch,
               const std::optional<std::string>& label, const std::string& listing) {
  // The new listing goes when kolp does not start, whatever the current directory is then.
  Descriptor dirFd(::open(directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (::chdir(directory.c_str()) != 0) {
    failRemoving(dirFd.get(), listing, "cannot enter the directory " + directory + ": " + reason());
  }
  std::vector<std::string> arguments{"kolp"};
  if (batch) arguments.push_back("--batch");
  // The label goes as one argument, so that a name beginning with a dash is still the label.
  if (batch && label) arguments.push_back("--label=" + *label);
  arguments.push_back("--listing=" + listing);
  const int failure = replaceProcessWith(program, arguments);
  failRemoving(dirFd.get(), listing, "cannot start " + program + ": " + std::strerror(failure));
}

namespace {

const ProgramUsage usage{
    "kolpent", "[--batch] [--] [DIRECTORY]",
    "Lists DIRECTORY (the current directory when none is given) into its DIRLIST, then\n"
    "starts kolp there to catalog it into CATALOG.\n"
    "\n"
    "  --batch    no terminal needed: kolp --batch is started; the lines it\n"
    "             writes, and kolpent's own error lines, begin with DIRECTORY when\n"
    "             one is given\n"
    "  --help     show this help and end\n"
    "  --version  show the version and end\n"
    "\n"
    "Exit status: that of kolp; 1 when the terminal cannot be used, the directory cannot\n"
    "be read, DIRLIST cannot be written or kolp cannot be started (nothing is written\n"
    "then); 2 for a wrong command line.\n"};

}  // namespace

int runKolpent(int argc, const char* const* argv) {
  // A DIRLIST that outgrows a limit of file size is a DIRLIST that cannot be written.
  letWritesPastTheFileSizeLimitFail();
  const CommandLine line = parseCommandLine(argc, argv);
  if (auto status = answerStandardOptions(line, usage, stdout, stderr)) return *status;
  if (line.operands.size() > 1) {
    std::cerr << "kolpent: one directory at most\n" << usageText(usage);
    return 2;
  }
  const std::string directory = line.operands.empty() ? "." : line.operands.front();
  // In batch mode a directory given is named in every line, kolp's and kolpent's own, so that
  // the lines of many runs side by side can be told apart.
  std::optional<std::string> label;
  if (line.batch && !line.operands.empty()) label = directory;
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
    // The names keep the aliases the DIRLIST being replaced gave them.
    const EarlierListing earlier = readEarlierListing(directory, earlierListingLimit(scanned.entries.size()));
    if (earlier.note) std::cerr << failureLine(std::string(programPrefix) + *earlier.note, label) << "\n";
    const std::string listing = writeNewDirlist(directory, dirlistBytes(scanned, earlier.aliases));
    startKolp(*program, directory, line.batch, label, listing);
  } catch (const KolpentFailure& failure) {
    std::cerr << failureLine(failure.message, label) << "\n";
    return 1;
  }
}

}  // namespace kolp
