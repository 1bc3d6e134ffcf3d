#pragma once
// How the documents stage (converting_files.h) reads a document's text. Archives, PDFs, RTF
// documents, web pages, the older word processors' documents and e-mails whose Subject is to be
// decoded are read in reader processes of their own: a broken or hostile document may keep a
// library busy, take its memory or crash it, and in a reader process that costs nothing but that
// document. A reader process runs the program kolp-reader, started afresh (never a copy of this
// process, whose threads may hold locks) with an environment of its own, confines itself
// (reader_confinement.h), tells that it is ready, and serves one document after another, each
// handed over as the open file; one that has not answered within maxDocumentReadTime, or answers
// more than is kept, is killed, and the document reads as its own bytes. So does every such
// document of a run whose reader program cannot be started (missing, not executable, unable to
// confine itself, or ended before it was ready), which the run tells once (trouble()). A wait for a
// reader ends as soon as the run is asked to end or the documents are given up; the reader is then
// killed. Which files they are is told here, by the program's own look at the first bytes. UTF-16
// texts are converted here, which takes no library but the C library's.

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/linux/formats/document_converter.h"
#include "platform/linux/process/descriptor_tables.h"

namespace kolp {

// The reader program, and the descriptor on which it is handed the documents.
constexpr const char* readerProgramName = "kolp-reader";
constexpr int readerSocket = 3;

// The places of the reader program, in the order they are tried: beside this program's own
// file (the build tree), then where the package installs it, libexec/kolp beside the bin
// directory that holds this program. Empty when this program's own file cannot be told.
std::vector<std::string> readerPlaces();

// The reader program's work: tells that it is ready on descriptor 3, then reads each document
// handed over there and answers with what it reads as, until the other end goes. Gives the
// program's exit status. It is apart from the rest (reader_service.cc), so that the program,
// which links only the rest, keeps none of the formats' libraries.
int serveDocuments();

// What a reader process sends first, once it is ready to read: its libraries are loaded.
constexpr char readerReadyByte = 'r';

// The answer a reader process gives for a document, as ReaderProcesses reads it back.
std::string readerAnswer(const std::optional<ConvertedText>& text);

class ReaderProcesses {
 public:
  // The reader program is the first of `places` that can be run, else the first there is.
  // `endDescriptor`, when it is one, turns readable once the run is asked to end
  // (EndSignals::endDescriptor): every wait for a reader ends then.
  explicit ReaderProcesses(std::vector<std::string> places = readerPlaces(), int endDescriptor = -1);
  // Ends every reader process and waits for it to go.
  ~ReaderProcesses();
  ReaderProcesses(const ReaderProcesses&) = delete;
  ReaderProcesses& operator=(const ReaderProcesses&) = delete;

  // The text that the open file `fd` reads as, told by its first bytes `start`; nothing when
  // it reads as its own bytes: another kind of file, not a regular file, one its library
  // cannot read (in time), or one no reader read: the reader program cannot be started
  // (trouble()), or the run is ending. `shortage` is set to the errno of a host that had no
  // descriptor, memory or process left to start a reader with (0 otherwise): the document is
  // not read then, for a reason that is no property of it. Called by several threads at
  // once, each with a file of its own.
  std::optional<ConvertedText> textOf(int fd, std::span<const std::uint8_t> start, int& shortage);

  // Once the reader program could not be started for a document that needed it, or ended
  // before it was ready: the words that tell so, "cannot start PROGRAM: REASON: word-processor
  // documents and PDFs read as their bytes"; no reader is started again. Nothing while every
  // reader needed has started.
  std::optional<std::string> trouble() const;

  // The documents are wanted no more (the run ends): every wait for a reader ends at once, its
  // process killed and waited for, and no document is handed to a reader again. Any thread.
  void giveUp();

  // How many reader processes have been started.
  int processesStarted() const;

 private:
  class Process;
  std::optional<ConvertedText> readInProcess(int fd, int& shortage);
  // The reader program to start, nothing once it has failed to start.
  std::optional<std::string> programToStart() const;
  void recordTrouble(const std::string& words);
  // True once the run is asked to end or the documents are given up.
  bool givenUp() const;
  // An idle process that the calling thread may use (Process::usableHere).
  std::unique_ptr<Process> takeIdle();
  void giveBack(std::unique_ptr<Process> process);

  const std::vector<std::string> places_;
  // Both of the shared table, polled on the threads of the documents too, some of which have
  // tables of their own (descriptor_tables.h).
  const SharedDescriptor endDescriptor_;
  const SharedDescriptor giveUp_;  // an eventfd, written by giveUp()
  mutable std::mutex mutex_;
  std::optional<std::string> program_;  // the reader program, while it may be started
  std::optional<std::string> trouble_;
  std::vector<std::unique_ptr<Process>> idle_;
  int started_ = 0;
  // The table the readers were made on (the shared one, in the program), where every process
  // is started, so that any thread may be handed any idle one. It goes once the destructor has
  // ended every process.
  TableKeeper keeper_;
};

}  // namespace kolp
