// Part of no program: a test of the indexer that reaches up into the driver. It must not
// build, because the indexer's tests see the indexer and the test support of its level only
// (test layers.indexer_test_edge).
#include "testing/index_pass_harness.h"
#include "driver/fixed_texts.h"
