#pragma once
// The searches of documents' first chunks made ahead of an in-memory pass, as the program's
// read-ahead makes them: each document the forecast names (indexer/document_forecast.h) that
// reads as its own bytes, and whose first chunk no read is set to fail, searched by
// searchFirstChunk and given to the pass by the position of its listing line.

#include <cstddef>
#include <map>
#include <optional>

#include "indexer/description_finder.h"
#include "indexer/listing_reader.h"
#include "testing/memory_files.h"

namespace kolp {

class MemorySearches : public SearchesAhead {
 public:
  explicit MemorySearches(MemoryFiles& disk) : disk_(disk) {}
  // The listing is foretold at the first question, the directory as it stands then.
  const ChunkSearch* searchOf(std::size_t position) override;
  // How many searches the pass was given.
  int given() const { return given_; }

 private:
  MemoryFiles& disk_;
  std::optional<std::map<std::size_t, ShortFileName>> foretold_;
  std::optional<ChunkSearch> current_;
  int given_ = 0;
};

}  // namespace kolp
