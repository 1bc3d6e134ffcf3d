#include "platform/linux/documents/reader_confinement.h"

#include <fcntl.h>
#include <linux/landlock.h>
#include <seccomp.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string_view>

#include "platform/linux/formats/document_limits.h"

#if defined(__SANITIZE_THREAD__)
#define KOLP_READER_THREAD_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define KOLP_READER_THREAD_SANITIZED 1
#endif
#endif

namespace kolp {

namespace {

#ifdef KOLP_READER_THREAD_SANITIZED
constexpr bool threadSanitized = true;
#else
constexpr bool threadSanitized = false;
#endif

std::string failure(std::string_view what, int error) { return std::string(what) + ": " + std::strerror(error); }

std::optional<std::string> setLimits() {
  for (const ReaderLimit& limit : readerLimits()) {
    const rlimit value{limit.soft, limit.hard};
    if (::setrlimit(limit.resource, &value) != 0) return failure("setrlimit", errno);
  }
  return std::nullopt;
}

// A filter and a ruleset bind the thread that sets them up and the threads it starts later:
// one started before would go free. A reader process has none (a library that started one
// would be a change to find here); ThreadSanitizer's runtime keeps one of its own.
std::optional<std::string> checkOneThread() {
  if (threadSanitized) return std::nullopt;
  std::error_code error;
  const auto tasks = std::filesystem::directory_iterator("/proc/self/task", error);
  if (error) return failure("/proc/self/task", error.value());
  if (std::distance(tasks, std::filesystem::directory_iterator()) != 1) return std::string("more than one thread");
  return std::nullopt;
}

// Landlock's rights, of each version of its interface; Debian's kernel headers know those of
// the first two only.
constexpr std::uint64_t fileRightsOfVersion1 =
    LANDLOCK_ACCESS_FS_EXECUTE | LANDLOCK_ACCESS_FS_WRITE_FILE | LANDLOCK_ACCESS_FS_READ_FILE |
    LANDLOCK_ACCESS_FS_READ_DIR | LANDLOCK_ACCESS_FS_REMOVE_DIR | LANDLOCK_ACCESS_FS_REMOVE_FILE |
    LANDLOCK_ACCESS_FS_MAKE_CHAR | LANDLOCK_ACCESS_FS_MAKE_DIR | LANDLOCK_ACCESS_FS_MAKE_REG |
    LANDLOCK_ACCESS_FS_MAKE_SOCK | LANDLOCK_ACCESS_FS_MAKE_FIFO | LANDLOCK_ACCESS_FS_MAKE_BLOCK |
    LANDLOCK_ACCESS_FS_MAKE_SYM;
constexpr std::uint64_t referRight = 1ull << 13;     // version 2
constexpr std::uint64_t truncateRight = 1ull << 14;  // version 3
constexpr std::uint64_t ioctlDeviceRight = 1ull << 15;  // version 5
constexpr std::uint64_t tcpRights = (1ull << 0) | (1ull << 1);  // version 4: bind, connect
constexpr std::uint64_t signalAndAbstractSocketScopes = (1ull << 0) | (1ull << 1);  // version 6

// The ruleset's attributes as the kernel reads them, as long as its version knows them.
struct RulesetAttributes {
  std::uint64_t handledFileRights;
  std::uint64_t handledNetworkRights;
  std::uint64_t scoped;
};

// The files poppler reads as a PDF needs them, read-only data of its own that cannot be loaded
// ahead: the character maps of Chinese, Japanese and Korean fonts.
#ifdef KOLP_PDF_DATA
constexpr const char* pdfData = KOLP_PDF_DATA;
#else
constexpr const char* pdfData = nullptr;
#endif

// Lets the files beneath `directory` be read, when it is there.
std::optional<std::string> allowReading(int ruleset, const char* directory) {
  if (directory == nullptr) return std::nullopt;
  const int fd = ::open(directory, O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  landlock_path_beneath_attr beneath{};
  beneath.allowed_access = LANDLOCK_ACCESS_FS_READ_FILE | LANDLOCK_ACCESS_FS_READ_DIR;
  beneath.parent_fd = fd;
  const long added = ::syscall(SYS_landlock_add_rule, ruleset, LANDLOCK_RULE_PATH_BENEATH, &beneath, 0);
  const int error = errno;
  ::close(fd);
  if (added != 0) return failure("landlock", error);
  return std::nullopt;
}

// A ruleset that handles every right of the kernel's Landlock and grants none but the reading
// of poppler's data: no other file is reached by its name (the descriptors handed over stay
// usable), no TCP port is bound or connected, no signal goes out of the process, no abstract
// socket is reached. `inForce` tells whether the kernel has Landlock.
std::optional<std::string> restrictFiles(bool& inForce) {
  inForce = false;
  const long version = ::syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION);
  if (version < 0) {
    // Not built into the kernel, not enabled at its start, or refused by the filter of a
    // container this program runs in.
    if (errno == ENOSYS || errno == EOPNOTSUPP || errno == EPERM) return std::nullopt;
    return failure("landlock", errno);
  }
  RulesetAttributes attributes{fileRightsOfVersion1, 0, 0};
  std::size_t size = sizeof attributes.handledFileRights;
  if (version >= 2) attributes.handledFileRights |= referRight;
  if (version >= 3) attributes.handledFileRights |= truncateRight;
  if (version >= 5) attributes.handledFileRights |= ioctlDeviceRight;
  if (version >= 4) {
    attributes.handledNetworkRights = tcpRights;
    size = offsetof(RulesetAttributes, scoped);
  }
  if (version >= 6) {
    attributes.scoped = signalAndAbstractSocketScopes;
    size = sizeof attributes;
  }
  const int ruleset = static_cast<int>(::syscall(SYS_landlock_create_ruleset, &attributes, size, 0));
  if (ruleset < 0) return failure("landlock", errno);
  std::optional<std::string> fault = allowReading(ruleset, pdfData);
  if (!fault && ::syscall(SYS_landlock_restrict_self, ruleset, 0) != 0) fault = failure("landlock", errno);
  ::close(ruleset);
  inForce = !fault;
  return fault;
}

struct FilterRelease {
  void operator()(void* filter) const { seccomp_release(filter); }
};

// The calls a reader makes once it is ready, found by running it under strace over every
// document of the tests and the fuzzers' seeds and the real documents they come from
// (scripts/reader-syscalls), and what the C library's allocator calls for a block larger than
// those take.
constexpr int allowedCalls[] = {
    // The documents handed over, read where they stand, and the answers.
    SCMP_SYS(recvmsg), SCMP_SYS(pread64), SCMP_SYS(close), SCMP_SYS(sendto),
    // The libraries' complaints, on the error output (/dev/null but in a build with a sanitizer).
    SCMP_SYS(write),
    // Memory: the allocator's heap, its blocks of their own (mremap when one grows).
    SCMP_SYS(brk), SCMP_SYS(munmap), SCMP_SYS(mremap),
    // Locks, randomness (expat's hash salt), the processor time used (readerIsSpent), the
    // working directory's name (libxml2 makes a base of it for Pages' XML).
    SCMP_SYS(futex), SCMP_SYS(getrandom), SCMP_SYS(clock_gettime), SCMP_SYS(getcwd),
    // The end of the process, when its program has gone or its processor time is spent.
    SCMP_SYS(exit_group)};

// And those a sanitizer's runtime makes besides, in a build with one: its allocator's, its
// test whether memory may be read (through a pipe of its own), its look at the signal stack
// when an exception is thrown, ThreadSanitizer's fstat of its own, and the start of a report.
// (AddressSanitizer's leak check at the end of a reader, which starts a thread, ends the
// reader instead.)
constexpr int sanitizerCalls[] = {SCMP_SYS(madvise), SCMP_SYS(pipe2),  SCMP_SYS(sigaltstack), SCMP_SYS(fstat),
                                  SCMP_SYS(getpid),  SCMP_SYS(gettid), SCMP_SYS(sched_yield)};

// The calls that look for a file by its name fail as for a file that may not be read: the
// libraries that look for files of their own (liblangtag its registry) go on without them.
constexpr int refusedCalls[] = {SCMP_SYS(open),      SCMP_SYS(openat),     SCMP_SYS(openat2),  SCMP_SYS(creat),
                                SCMP_SYS(stat),      SCMP_SYS(lstat),      SCMP_SYS(statx),    SCMP_SYS(access),
                                SCMP_SYS(faccessat), SCMP_SYS(faccessat2), SCMP_SYS(readlink), SCMP_SYS(readlinkat)};

// `filesBound`: Landlock keeps the process to poppler's files, so that it may open those.
std::optional<std::string> filterCalls(bool filesBound) {
  // A kernel without seccomp knows no such request.
  if (::prctl(PR_GET_SECCOMP, 0, 0, 0, 0) < 0 && errno == EINVAL) return std::nullopt;
  std::unique_ptr<void, FilterRelease> filter(seccomp_init(SCMP_ACT_KILL_PROCESS));
  if (!filter) return std::string("seccomp: cannot make a filter");
  int fault = 0;
  // `action` for the call, or only when its argument `argument`, masked, is `value`.
  auto add = [&](std::uint32_t action, int call) {
    if (fault == 0) fault = seccomp_rule_add_array(filter.get(), action, call, 0, nullptr);
  };
  auto addWhen = [&](std::uint32_t action, int call, unsigned argument, scmp_datum_t mask, scmp_datum_t value) {
    const scmp_arg_cmp compare{argument, SCMP_CMP_MASKED_EQ, mask, value};
    if (fault == 0) fault = seccomp_rule_add_array(filter.get(), action, call, 1, &compare);
  };
  for (int call : allowedCalls) add(SCMP_ACT_ALLOW, call);
  if (readerSanitized) {
    for (int call : sanitizerCalls) add(SCMP_ACT_ALLOW, call);
  }
  for (int call : refusedCalls) {
    if (call != SCMP_SYS(openat) || !filesBound) add(SCMP_ACT_ERRNO(EACCES), call);
  }
  if (filesBound) {
    add(SCMP_ACT_ALLOW, SCMP_SYS(openat));
    add(SCMP_ACT_ALLOW, SCMP_SYS(read));
  }
  // Memory is mapped, but never to run: nothing is loaded once the reader is ready.
  addWhen(SCMP_ACT_ALLOW, SCMP_SYS(mmap), 2, PROT_EXEC, 0);
  // fstat(fd) is fstatat(fd, "", AT_EMPTY_PATH); a look at a name without that flag is refused.
  addWhen(SCMP_ACT_ALLOW, SCMP_SYS(newfstatat), 3, AT_EMPTY_PATH, AT_EMPTY_PATH);
  addWhen(SCMP_ACT_ERRNO(EACCES), SCMP_SYS(newfstatat), 3, AT_EMPTY_PATH, 0);
  if (fault == 0) fault = seccomp_load(filter.get());
  if (fault != 0) return failure("seccomp", -fault);
  return std::nullopt;
}

}  // namespace

std::vector<ReaderLimit> readerLimits() {
  const auto cpuSeconds = static_cast<rlim_t>(maxReaderCpuTime.count());
  std::vector<ReaderLimit> limits = {
      // SIGXCPU at the soft limit, SIGKILL a second later.
      {RLIMIT_CPU, cpuSeconds, cpuSeconds + 1},
      {RLIMIT_FSIZE, 0, 0},
      // A reader killed by its document would otherwise leave a core image of it, in the
      // document's own directory.
      {RLIMIT_CORE, 0, 0},
      {RLIMIT_NOFILE, maxReaderDescriptors, maxReaderDescriptors},
  };
  if (!readerSanitized) limits.push_back({RLIMIT_AS, maxReaderMemoryBytes, maxReaderMemoryBytes});
  return limits;
}

std::optional<std::string> confineReader() {
  // Once, at the start: what the libraries set up with the time zone is set up now.
  ::tzset();
  if (std::optional<std::string> fault = checkOneThread()) return fault;
  if (std::optional<std::string> fault = setLimits()) return fault;
  if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return failure("no_new_privs", errno);
  bool filesBound = false;
  if (std::optional<std::string> fault = restrictFiles(filesBound)) return fault;
  return filterCalls(filesBound);
}

bool readerIsSpent() {
  timespec used{};
  if (::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &used) != 0) return true;
  return used.tv_sec >= readerCpuTimeSpent.count();
}

}  // namespace kolp
