#pragma once
// What a reader process (kolp-reader) may do once it is ready for its first document. It runs
// a dozen libraries over files that come from anywhere; whatever a hostile document makes one
// of them do, the process
//   - starts with an environment of its own, nothing of this program's (readerEnvironment);
//   - maps at most maxReaderMemoryBytes, uses at most maxReaderCpuTime of the processor in all,
//     writes no file and leaves no core image of a document when it dies, and holds at most
//     maxReaderDescriptors descriptors (resource limits);
//   - gains no privilege, not even through a program it could start (PR_SET_NO_NEW_PRIVS);
//   - reaches no file by its name, binds or connects no TCP socket, and signals no process but
//     itself (a Landlock ruleset, on a kernel that has Landlock);
//   - makes no system call but those that reading the descriptors handed over, using memory
//     and answering on its socket take (a seccomp filter, on a kernel that has seccomp): an
//     open, or a look at a file by its name, fails as for a file it may not read (EACCES),
//     which the libraries that look for files of their own go on without; any other call ends
//     the process (SIGSYS), which costs the document it was reading.
// The libraries' own files are loaded before that (DocumentConverter::loadAhead): the reader
// needs no file but the documents, which come as descriptors, never as names.

#include <sys/resource.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace kolp {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define KOLP_READER_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define KOLP_READER_SANITIZED 1
#endif
#endif

// Whether this is a build with a sanitizer, whose runtime needs more of the process.
#ifdef KOLP_READER_SANITIZED
constexpr bool readerSanitized = true;
#else
constexpr bool readerSanitized = false;
#endif

// The environment a reader process starts with. Nothing of this program's own reaches the
// libraries (no loader variable, no locale, no switch of GLib's or GMime's); only a time zone
// of UTC without a rule file, so that the C library never looks for one (libzip makes each
// member's DOS time a time, which without TZ looks at /etc/localtime each time). A build with
// a sanitizer passes the sanitizers' options on. (Here, so that the program that starts the
// readers links nothing of their confinement.)
inline std::vector<std::string> readerEnvironment() {
  std::vector<std::string> environment = {"TZ=UTC0"};
  if (readerSanitized) {
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "TSAN_OPTIONS"}) {
      if (const char* value = std::getenv(name)) environment.push_back(std::string(name) + "=" + value);
    }
  }
  return environment;
}

// Confines this process for good, as above, once the libraries are loaded. Nothing when it is
// confined; else what failed, as "seccomp: Invalid argument": a bound the kernel offers that
// cannot be set up leaves the process unfit to read a document. A kernel without Landlock or
// without seccomp is no fault: the process goes without that bound.
std::optional<std::string> confineReader();

// The exit status of a reader process that could not confine itself.
constexpr int unconfinedReaderStatus = 3;

// True once this process has used so much of its processor time that a document read now
// might meet maxReaderCpuTime: a reader process then ends after its answer, and the next
// document goes to a new one, so that the limit ends only a process that was not stopped at
// the time limit of its document (because this program is itself stopped or gone).
bool readerIsSpent();

// A resource limit as confineReader sets it.
struct ReaderLimit {
  int resource;
  rlim_t soft;
  rlim_t hard;
};

// The limits confineReader sets. A build with a sanitizer sets no limit of memory: the
// sanitizer's runtime maps terabytes of shadow memory.
std::vector<ReaderLimit> readerLimits();

}  // namespace kolp
