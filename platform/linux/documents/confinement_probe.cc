// kolp_confinement_probe ACTION [PATH]: a program of the tests. It confines itself as a reader
// process does (reader_confinement.h), then tries one thing and writes on its standard output
// how that went: "done", or "refused" when the call failed with EACCES or EPERM (or the memory
// was not given); a call the filter does not allow ends it instead. Exit status 3 when it
// cannot confine itself.
//   open PATH      opens the file for reading
//   create PATH    creates the file
//   stat PATH      looks at the file by its name
//   read           reads its standard input, a descriptor it was given, as readers do (pread)
//   write          writes a byte to descriptor 4, a regular file it was given
//   allocate       takes maxReaderMemoryBytes of memory
//   socket         makes an Internet socket
//   run            starts /bin/true
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/linux/documents/reader_confinement.h"
#include "platform/linux/formats/document_limits.h"

namespace {

void say(std::string_view words) {
  if (::write(STDOUT_FILENO, words.data(), words.size()) < 0) std::_Exit(2);
}

// "done" for a call that gave `result` (-1 on failure), "refused" for one refused.
int tell(long result) {
  if (result >= 0) {
    say("done");
    return 0;
  }
  const int error = errno;
  say(error == EACCES || error == EPERM ? "refused" : std::strerror(error));
  return 1;
}

int act(std::string_view action, const char* path) {
  if (action == "open") return tell(::open(path, O_RDONLY));
  if (action == "create") return tell(::open(path, O_WRONLY | O_CREAT | O_EXCL, 0600));
  if (action == "stat") {
    struct stat info {};
    return tell(::stat(path, &info));
  }
  if (action == "read") {
    char byte = 0;
    return tell(::pread(STDIN_FILENO, &byte, 1, 0));
  }
  if (action == "write") return tell(::write(4, "x", 1));
  if (action == "allocate") {
    void* memory = std::malloc(kolp::maxReaderMemoryBytes);
    if (memory == nullptr) errno = EPERM;
    const int told = tell(memory != nullptr ? 0 : -1);
    std::free(memory);
    return told;
  }
  if (action == "socket") return tell(::socket(AF_INET, SOCK_STREAM, 0));
  if (action == "run") {
    char* none[] = {nullptr};
    return tell(::execve("/bin/true", none, none));
  }
  return 2;
}

}  // namespace

// It ends at once, without the handlers of its end: a sanitizer's leak check would start a
// thread, which the filter does not allow.
int main(int argc, char** argv) {
  if (argc < 2) std::_Exit(2);
  if (kolp::confineReader()) std::_Exit(kolp::unconfinedReaderStatus);
  std::_Exit(act(argv[1], argc > 2 ? argv[2] : ""));
}
