#include "app/pass_files.h"

#include <cstdlib>
#include <utility>


namespace kolp {

PassFilesSettings programsPassFiles(int endDescriptor, PendingListing* listing) {
  PassFilesSettings settings;
  settings.endDescriptor = endDescriptor;
  settings.listing = listing;
  settings.readAhead = readAheadSettings(std::getenv("KOLP_READ_AHEAD"));
  return settings;
}

// The forecast reads DIRLIST through the pass's own files, as the pass reads it, and
// hands the read-ahead its names through the search stage, which keeps the listing position of
// each; the workers search each first chunk for the stage. Neither the platform's files nor
// the read-ahead know of listings or searches.
// The documents stage reads a document as its text in a reader process, which a run asked to
// end waits for no longer; the processes are the pass's own, or those the passes of a tree
// share, which the end of one pass does not give up.
PassFiles::PassFiles(PassFilesSettings settings)
    : disk_(settings.directory),
      readers_(settings.sharedReaders != nullptr ? *settings.sharedReaders
                                                 : ownReaders_.emplace(readerPlaces(), settings.endDescriptor)),
      documents_(disk_, readers_, settings.sharedReaders != nullptr),
      forecast_(documents_) {
  // Before the first thread of the pass starts (the program has grown it already).
  if (settings.readAhead) reserveOpenFiles(*settings.readAhead);
  if (settings.sweepLeftovers) sweep_.emplace(settings.directory, std::vector<std::string>{"CATALOG", "DIRLIST"});
  if (settings.listing != nullptr) disk_.readListingFrom(*settings.listing);
  if (settings.around) around_ = settings.around(documents_);
  VersionedFiles& inner = around_ ? *around_ : static_cast<VersionedFiles&>(documents_);
  if (!settings.readAhead) return;
  searches_.emplace(forecast_, settings.readAhead->window);
  readAhead_.emplace(
      inner, [this] { return searches_->next(); }, *settings.readAhead, settings.clock,
      [this](std::size_t document, std::span<const std::uint8_t> chunk, bool whole) {
        return searches_->search(document, chunk, whole);
      },
      settings.sharedWorkers);
  searches_->takenThrough(*readAhead_);
}

PassFiles::~PassFiles() { runIsOver(); }

HostFiles& PassFiles::files() {
  if (readAhead_) return *readAhead_;
  return around_ ? static_cast<HostFiles&>(*around_) : documents_;
}

void PassFiles::runIsOver() { readAhead_.reset(); }

}  // namespace kolp
