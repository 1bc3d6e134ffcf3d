/*
 * Numbers the foretold documents in the order of the next() calls, lets a worker store each one's
 * search in its ring entry, and gives that search to the pass once it has taken the document. The
 * atomic number in the entry publishes the search beside it.
 */
#include "app/search_stage.h"

#include <algorithm>
#include <utility>

namespace kolp {

// At least one entry, since entryOf takes a remainder by the ring's size.
SearchStage::SearchStage(DocumentForecast& forecast, std::size_t window)
    : forecast_(forecast), entries_(std::max<std::size_t>(window, 1)) {}

std::optional<ShortFileName> SearchStage::next() {
  std::optional<ForetoldDocument> foretold = forecast_.next();
  if (!foretold) return std::nullopt;
  Entry& entry = entryOf(foretold_++);
  entry.position = foretold->position;
  return std::move(foretold->name);
}

// A search that would read past the chunk is no search; the pass reads that document itself.
bool SearchStage::search(std::size_t document, std::span<const std::uint8_t> chunk, bool whole) {
  Entry& entry = entryOf(document);
  // The entry may still carry an earlier number: with a window of 4, document 6 reuses the entry
  // of document 2. Cleared first, it stays empty if the search fails.
  entry.searched.store(noDocument, std::memory_order_relaxed);
  if (!searchFirstChunk(chunk, whole, entry.search)) return false;
  // Pairs with the acquire in searchOf: a pass that sees this number also sees the finished
  // search.
  entry.searched.store(document, std::memory_order_release);
  return true;
}

const ChunkSearch* SearchStage::searchOf(std::size_t position) {
  std::optional<std::size_t> taken = readAhead_ != nullptr ? readAhead_->documentTaken() : std::nullopt;
  if (!taken) return nullptr;
  Entry& entry = entryOf(*taken);
  if (entry.searched.load(std::memory_order_acquire) != *taken || entry.position != position) return nullptr;
  return &entry.search;
}

}  // namespace kolp
