#pragma once
// A whole index pass on the in-memory fakes, over the run's state as its start leaves it
// (catalog_harness.h).

#include <utility>

#include "indexer/listing_reader.h"
#include "testing/catalog_harness.h"

namespace kolp {

class IndexPassHarness : public CatalogHarness {
 public:
  // Runs the index pass and then closes every file, as the end of the run does; the pass
  // takes the searches made ahead of it from `searchesAhead`, when given.
  void runPass(SearchesAhead* searchesAhead = nullptr);
  // Runs the pass, which must end with a run-time error, then closes every file as the
  // fatal end does (an unfinished catalog is removed). Gives the error's code and the step
  // that was running (0, 0 when the pass ended without one).
  std::pair<int, StepNumber> runPassToError(SearchesAhead* searchesAhead = nullptr);
};

}  // namespace kolp
