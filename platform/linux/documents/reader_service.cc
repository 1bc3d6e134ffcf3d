// The reader program's side of the reader processes (see reader_processes.h): once it has
// loaded its libraries' files and confined itself (reader_confinement.h), the documents handed
// over on its socket, each read by the converters of every format, and the answers.
// Only the reader program links it, and with it the libraries of the formats; the program
// itself reads none of them.
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <optional>
#include <string>
#include <string_view>

#include "platform/linux/documents/reader_processes.h"
#include "platform/linux/documents/reader_confinement.h"
#include "platform/linux/formats/document_bytes.h"

namespace kolp {

namespace {

bool sendAll(int socket, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t sent = ::send(socket, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

// The next file handed over, or -1 when the other end has gone.
int receiveDescriptor(int socket) {
  char byte = 0;
  iovec data{&byte, 1};
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
  msghdr message{};
  message.msg_iov = &data;
  message.msg_iovlen = 1;
  message.msg_control = control;
  message.msg_controllen = sizeof control;
  ssize_t got;
  do {
    got = ::recvmsg(socket, &message, MSG_CMSG_CLOEXEC);
  } while (got < 0 && errno == EINTR);
  cmsghdr* header = got == 1 ? CMSG_FIRSTHDR(&message) : nullptr;
  if (header == nullptr || header->cmsg_type != SCM_RIGHTS || header->cmsg_len != CMSG_LEN(sizeof(int))) {
    return -1;
  }
  int fd = -1;
  std::memcpy(&fd, CMSG_DATA(header), sizeof fd);
  return fd;
}

std::string answerFor(DocumentConverter& reader, int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return readerAnswer(std::nullopt);
  DescriptorBytes bytes(fd, static_cast<std::uint64_t>(info.st_size));
  try {
    return readerAnswer(reader.textOf(bytes));
  } catch (const std::exception&) {
    // A library that ran out of memory: the document reads as its own bytes.
    return readerAnswer(std::nullopt);
  }
}

}  // namespace

int serveDocuments() {
  ::close_range(readerSocket + 1, ~0u, 0);
  DocumentConverter reader;
  reader.loadAhead();
  if (const std::optional<std::string> fault = confineReader()) {
    const std::string words = std::string(readerProgramName) + ": cannot confine itself: " + *fault + "\n";
    if (::write(STDERR_FILENO, words.data(), words.size()) < 0) {
      // Its exit status tells it too.
    }
    return unconfinedReaderStatus;
  }
  if (!sendAll(readerSocket, std::string_view(&readerReadyByte, 1))) return 0;
  for (;;) {
    const int fd = receiveDescriptor(readerSocket);
    if (fd < 0) return 0;
    const std::string answer = answerFor(reader, fd);
    ::close(fd);
    if (!sendAll(readerSocket, answer) || readerIsSpent()) return 0;
  }
}

}  // namespace kolp
