#pragma once
// The documents the index pass will open and search, foretold from DIRLIST by the pass's own
// rules: the listing read line by line as the pass reads it, the lines that name a file, the
// candidate name each one makes, less the names admission passes over by their extension.

#include <optional>

#include "platform/expected_documents.h"
#include "runtime/text_file.h"

namespace kolp {

class DocumentForecast : public ExpectedDocuments {
 public:
  // DIRLIST is read through its own file set on these host files, from the first call of
  // next() on, as far as next() has been asked.
  explicit DocumentForecast(HostFiles& host);

  // The next listed name that the pass will search. A listing that cannot be opened or read
  // foretells nothing more: its faults are the pass's to meet and report.
  bool next(ShortFileName& name) override;

 private:
  FileSet listing_;
  bool opened_ = false;
  bool ended_ = false;
};

}  // namespace kolp
