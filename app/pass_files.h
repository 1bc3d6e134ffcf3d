#pragma once
// The files of one index pass over one directory, as the program composes them, written once
// here for the program, its benchmarks and its whole-run tests: the directory's Linux files,
// which read a word processor's document, a PDF or a web page as its text; the new listing
// kolpent hands over, read as DIRLIST; the documents the pass will open, foretold from DIRLIST
// by the pass's own rules and read ahead on worker threads, which also make the description
// search of each document's first chunk (search_stage.h); and the sweep of what killed runs
// left beside the catalog and the listing.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/host_files.h"
#include "platform/linux/documents/converting_files.h"
#include "platform/linux/documents/reader_processes.h"
#include "platform/linux/files/leftover_sweep.h"
#include "platform/linux/files/linux_files.h"
#include "platform/linux/files/pending_listing.h"
#include "platform/linux/read_ahead/read_ahead_files.h"
#include "app/search_stage.h"
#include "indexer/document_forecast.h"
#include "indexer/listing_reader.h"

namespace kolp {

struct PassFilesSettings {
  std::string directory = ".";
  // Turns readable once the run is asked to end: a document's reader is not waited for then.
  int endDescriptor = -1;
  // The new listing kolpent wrote for this run, which outlives the files; none reads DIRLIST.
  PendingListing* listing = nullptr;
  // How the documents are read ahead; none reads them one after the other.
  std::optional<ReadAheadSettings> readAhead;
  // The workers that read them ahead and the reader processes that read the documents that
  // read as their text, when the passes of other directories share them (a tree cataloged in
  // one run); else the pass has its own. They outlive the files.
  ReadAheadWorkers* sharedWorkers = nullptr;
  ReaderProcesses* sharedReaders = nullptr;
  // The time now, which tells how old a document read ahead is when the pass takes it.
  ReadAheadFiles::Clock clock = [] { return std::chrono::steady_clock::now(); };
  // What killed runs left beside CATALOG and DIRLIST is swept away beside the run.
  bool sweepLeftovers = true;
  // The files as the read-ahead sees them: a test's wrapper of the Linux files with their
  // documents read as their text, which watches what the workers open or changes the
  // directory under them; nothing leaves them as they are.
  std::function<std::unique_ptr<VersionedFiles>(VersionedFiles&)> around;
};

// The settings of the program's own runs in the current directory: the read-ahead as
// KOLP_READ_AHEAD says ("0" turns it off), for this machine's processors and limit of open files.
PassFilesSettings programsPassFiles(int endDescriptor, PendingListing* listing);

class PassFiles {
 public:
  explicit PassFiles(PassFilesSettings settings);
  // Stops and joins the read-ahead's workers, then ends the reader processes.
  ~PassFiles();
  PassFiles(const PassFiles&) = delete;
  PassFiles& operator=(const PassFiles&) = delete;

  // The files the program runs on, until the run is over.
  HostFiles& files();
  // The searches the workers made of the documents' first chunks, for the pass to take;
  // nothing without the read-ahead.
  SearchesAhead* searches() { return searches_ ? &*searches_ : nullptr; }
  // The run is over: the read-ahead's workers are stopped and joined, and nothing they read
  // is left open.
  void runIsOver();
  // The words that tell that the reader program of documents could not be started, once a
  // document needed it; nothing while it could. Complete once the run is over, since the
  // workers may meet it too.
  std::optional<std::string> readerTrouble() const { return readers_.trouble(); }

 private:
  std::optional<LeftoverSweep> sweep_;
  LinuxFiles disk_;
  std::optional<ReaderProcesses> ownReaders_;
  ReaderProcesses& readers_;
  ConvertingFiles documents_;
  std::unique_ptr<VersionedFiles> around_;  // a test's wrapper of documents_, or nothing
  DocumentForecast forecast_;
  std::optional<SearchStage> searches_;
  std::optional<ReadAheadFiles> readAhead_;
};

}  // namespace kolp
