#pragma once
// How the Linux files read a document's text. Archives and PDFs are read in reader processes
// of their own: a broken or hostile document may keep a library busy, take its memory or
// crash it, and in a reader process that costs nothing but that document. A reader process
// runs the program kolp-reader, started afresh (never a copy of this process, whose threads
// may hold locks), and serves one document after another, each handed over as the open file;
// one that has not answered within maxDocumentReadTime is killed, and the document reads as
// its own bytes, as every archive and PDF does when the reader program is not installed. A
// wait for a reader ends as soon as the run is asked to end or the documents are given up;
// the reader is then killed. UTF-16 texts are converted here, which takes no library but the
// C library's.

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/linux/formats/document_reader.h"

namespace kolp {

// The reader program, and the descriptor on which it is handed the documents.
constexpr const char* readerProgramName = "kolp-reader";
constexpr int readerSocket = 3;

// The reader program's work: reads each document handed over on descriptor 3 and answers with
// what it reads as, until the other end goes. Gives the program's exit status.
int serveDocuments();

class DocumentReaders {
 public:
  // `endDescriptor`, when it is one, turns readable once the run is asked to end
  // (EndSignals::endDescriptor): every wait for a reader ends then.
  explicit DocumentReaders(int endDescriptor = -1);
  // Ends every reader process and waits for it to go.
  ~DocumentReaders();
  DocumentReaders(const DocumentReaders&) = delete;
  DocumentReaders& operator=(const DocumentReaders&) = delete;

  // The text that the open file `fd` reads as, told by its first bytes `start`; nothing when
  // it reads as its own bytes: another kind of file, not a regular file, one its library
  // cannot read (in time), or one no reader read: the reader program is not installed, or
  // the run is ending. Called by several threads at once, each with a file of its own.
  std::optional<ConvertedText> textOf(int fd, std::span<const std::uint8_t> start);

  // The documents are wanted no more (the run ends): every wait for a reader ends at once, its
  // process killed and waited for, and no document is handed to a reader again. Any thread.
  void giveUp();

  // How many reader processes have been started.
  int processesStarted() const;

 private:
  class Process;
  std::optional<ConvertedText> readInProcess(int fd);
  // True once the run is asked to end or the documents are given up.
  bool givenUp() const;
  std::unique_ptr<Process> takeIdle();
  void giveBack(std::unique_ptr<Process> process);

  std::optional<std::string> program_;  // the reader program, when it is installed
  const int endDescriptor_;
  const int giveUp_;  // an eventfd, written by giveUp()
  mutable std::mutex mutex_;
  std::vector<std::unique_ptr<Process>> idle_;
  int started_ = 0;
};

}  // namespace kolp
