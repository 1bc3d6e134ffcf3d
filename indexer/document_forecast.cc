#include "indexer/document_forecast.h"

#include <utility>

#include "base/run_error.h"
#include "indexer/listing_reader.h"
#include "runtime/files/short_file_name.h"

namespace kolp {

namespace {

constexpr FileNumber forecastListing = 1;  // of the forecast's own file set

}  // namespace

DocumentForecast::DocumentForecast(HostFiles& host) : listing_(host) {}

std::optional<ForetoldDocument> DocumentForecast::next() {
  // A fault in the listing is not the forecast's to report: the pass meets it at its own step
  // and ends the run there. Until then the forecast is only silent.
  try {
    if (!opened_) {
      opened_ = true;
      ended_ = listing_.tryOpenInput(forecastListing, "DIRLIST") != noRunError;
    }
    while (!ended_ && !listing_.atEnd(forecastListing)) {
      const std::size_t position = linesRead_;
      listing_.readLine(forecastListing, line_);
      std::optional<ListedFile> probed = probedNameOf(line_);
      ++linesRead_;
      if (!probed) continue;
      std::optional<ShortFileName> parsed = parseShortFileName(probed->candidateName, probed->hostEntry);
      // A malformed name or a device name opens nothing.
      if (!parsed || parsed->device != ShortFileName::Device::none) continue;
      return ForetoldDocument{std::move(*parsed), position};
    }
  } catch (const RunError&) {
    // Nothing more is foretold.
  }
  ended_ = true;
  listing_.closeAll();
  return std::nullopt;
}

}  // namespace kolp
