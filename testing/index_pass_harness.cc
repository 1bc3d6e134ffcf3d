/*
 * Runs an index pass over the harness's shared state and then closes its files, first abandoning
 * incomplete ones where an error is expected.
 */
#include "testing/index_pass_harness.h"

#include "indexer/listing_reader.h"

namespace kolp {

void IndexPassHarness::runPass(SearchesAhead* searchesAhead) {
  runIndexPass(state, rt, searchesAhead);
  files.closeAll();
}

std::pair<int, StepNumber> IndexPassHarness::runPassToError(SearchesAhead* searchesAhead) {
  std::pair<int, StepNumber> raised{0, 0};
  try {
    // Only a RunError is caught: any other exception skips the closing below.
    runIndexPass(state, rt, searchesAhead);
  } catch (const RunError& error) {
    raised = {error.code, rt.step};
  }
  files.abandonIncomplete();
  files.closeAll();
  return raised;
}

}  // namespace kolp
