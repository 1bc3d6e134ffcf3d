#pragma once
// How the Linux files read a document's text. Archives, PDFs, RTF documents, web pages, the
// older word processors' documents and e-mails whose Subject is to be decoded are read in reader
// processes of their own: a broken or hostile document may keep a library busy, take its memory
// or crash it, and in a reader process that costs nothing but that document. A reader process
// runs the program kolp-reader, started afresh (never a copy of this process, whose threads may
// hold locks), and serves one document after another, each handed over as the open file; one
// that has not answered within maxDocumentReadTime is killed, and the document reads as its own
// bytes, as every such document does when the reader program is not installed. Which files they
// are is told here, by the program's own look at the first bytes.
// UTF-16 texts are converted here, which takes no library but the C library's.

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
// what it reads as, until the other end goes. Gives the program's exit status. It is apart from
// the rest (reader_service.cc), so that the program, which links only the rest, keeps none of
// the formats' libraries.
int serveDocuments();

// The answer a reader process gives for a document, as DocumentReaders reads it back.
std::string readerAnswer(const std::optional<ConvertedText>& text);

class DocumentReaders {
 public:
  DocumentReaders();
  // Ends every reader process and waits for it to go.
  ~DocumentReaders();
  DocumentReaders(const DocumentReaders&) = delete;
  DocumentReaders& operator=(const DocumentReaders&) = delete;

  // The text that the open file `fd` reads as, told by its first bytes `start`; nothing when
  // it reads as its own bytes: another kind of file, not a regular file, or one its library
  // cannot read (in time). Called by several threads at once, each with a file of its own.
  std::optional<ConvertedText> textOf(int fd, std::span<const std::uint8_t> start);

  // How many reader processes have been started.
  int processesStarted() const;

 private:
  class Process;
  std::optional<ConvertedText> readInProcess(int fd);
  std::unique_ptr<Process> takeIdle();
  void giveBack(std::unique_ptr<Process> process);

  std::optional<std::string> program_;  // the reader program, when it is installed
  mutable std::mutex mutex_;
  std::vector<std::unique_ptr<Process>> idle_;
  int started_ = 0;
};

}  // namespace kolp
