/*
 * Copies a pass's count of indexed files into an atomic for another thread to read, at the first
 * refresh and then once 100 ms have passed since the last copy.
 */
#include "platform/linux/batch/pass_counts.h"

#include <utility>

#include "platform/linux/process/system_clock.h"

namespace kolp {

PassCounts::PassCounts(const ProgramState& run, std::atomic<std::int32_t>& filesIndexed, Clock nowMs)
    : run_(run), filesIndexed_(filesIndexed), nowMs_(nowMs ? std::move(nowMs) : Clock(monotonicMs)) {}

void PassCounts::show(const Frame&) {
  if (!refreshDue()) return;
  lastLookMs_ = nowMs_();
  looked_ = true;
  // Relaxed order is enough for a lone count, as no other data is handed over with it.
  filesIndexed_.store(run_.filesIndexed, std::memory_order_relaxed);
}

bool PassCounts::refreshDue() { return !looked_ || nowMs_() - lastLookMs_ >= intervalMs; }

}  // namespace kolp
