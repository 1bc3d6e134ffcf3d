/*
 * Answers a pass by listing position: the names are foretold once and kept, while each first chunk
 * is read and searched when asked for.
 */
#include "testing/memory_searches.h"

#include <span>
#include <string>

#include "indexer/document_forecast.h"

namespace kolp {

const ChunkSearch* MemorySearches::searchOf(std::size_t position) {
  if (!foretold_) {
    foretold_.emplace();
    DocumentForecast forecast(disk_);
    while (std::optional<ForetoldDocument> document = forecast.next()) {
      foretold_->emplace(document->position, document->name);
    }
  }
  // The pointer given out leads into current_, so each call ends the life of the search given
  // before.
  current_.reset();
  auto named = foretold_->find(position);
  bool whole = false;
  std::optional<std::string> chunk = named != foretold_->end() ? disk_.firstChunkOf(named->second, whole) : std::nullopt;
  if (!chunk) return nullptr;
  current_ = searchFirstChunk(std::span(reinterpret_cast<const std::uint8_t*>(chunk->data()), chunk->size()), whole);
  if (!current_) return nullptr;
  ++given_;
  return &*current_;
}

}  // namespace kolp
