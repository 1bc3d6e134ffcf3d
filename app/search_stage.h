#pragma once
// The description search of the documents' first chunks made ahead of the pass, on the
// read-ahead's workers as each reads a chunk (the indexer's own step, searchFirstChunk), and
// handed to the pass by the position in the listing of the line that names each document.
//
// The searches are kept in a ring of the read-ahead's window, by document number: a worker
// writes a document's search before the pass can take the document, and the read-ahead
// neither foretells nor reads document n + window before the pass is done with document n
// (ReadAheadFiles::FirstChunkWork), so an entry is never written while the pass reads it. The
// pass is given a search only for the document its last open took as the worker read it,
// and only when the document is the one the listing line names: the search is of the very
// bytes the open read.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "indexer/description_finder.h"
#include "indexer/document_forecast.h"
#include "indexer/listing_reader.h"
#include "platform/linux/read_ahead/read_ahead_files.h"

namespace kolp {

class SearchStage : public SearchesAhead {
 public:
  SearchStage(DocumentForecast& forecast, std::size_t window);
  SearchStage(const SearchStage&) = delete;
  SearchStage& operator=(const SearchStage&) = delete;

  // The read-ahead whose opens the pass makes: set once, before the pass begins.
  void takenThrough(const ReadAheadFiles& readAhead) { readAhead_ = &readAhead; }

  // The read-ahead's forecast: the next name the pass will open, its position noted for the
  // document it is. On the pass's thread.
  std::optional<ShortFileName> next();
  // The read-ahead's work on a first chunk: the search of document `document`. On a worker.
  // True when the search is complete within the chunk: the pass then reads nothing of the
  // document past it, replaying the search.
  bool search(std::size_t document, std::span<const std::uint8_t> chunk, bool whole);

  const ChunkSearch* searchOf(std::size_t position) override;

 private:
  static constexpr std::size_t noDocument = SIZE_MAX;
  struct Entry {
    std::size_t position = 0;  // of the document's listing line; written by the pass
    // The document whose search the entry holds, noDocument while it holds none: written by
    // the worker once the search is made, looked at by the pass.
    std::atomic<std::size_t> searched{noDocument};
    ChunkSearch search;  // keeps its room from one document to the next
  };
  Entry& entryOf(std::size_t document) { return entries_[document % entries_.size()]; }

  DocumentForecast& forecast_;
  std::vector<Entry> entries_;
  std::size_t foretold_ = 0;  // the number the next name foretold is
  const ReadAheadFiles* readAhead_ = nullptr;
};

}  // namespace kolp
