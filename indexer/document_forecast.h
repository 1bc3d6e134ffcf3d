#pragma once
// The documents the index pass will open, foretold from DIRLIST by the pass's own rules: the
// listing read line by line as the pass reads it, the lines that name a file, the candidate
// name each one makes with the long name the line gives. A name that admission passes over by its extension is foretold too:
// the pass opens every listed name and reads its first block before the extension test, so
// such a file costs the pass as much storage work as a document it searches.
//
// Only a forecast: the pass opens what it opens, and a host that reads the names foretold
// ahead of it changes nothing by a name foretold wrongly. The forecast knows nothing of such
// a host: the program hands its names over (app/pass_files.h).

#include <cstddef>
#include <optional>

#include "platform/host_files.h"
#include "runtime/files/text_file.h"

namespace kolp {

// A name the pass will open, and the position in the listing of the line that names it: the
// number of listing lines before it, as the pass counts them (SearchesAhead).
struct ForetoldDocument {
  ShortFileName name;
  std::size_t position = 0;
};

class DocumentForecast {
 public:
  // DIRLIST is read through its own file set on these host files, from the first call of
  // next() on, as far as next() has been asked.
  explicit DocumentForecast(HostFiles& host);

  // The next listed name that the pass will open, in the order it opens them. A listing
  // that cannot be opened or read foretells nothing more: its faults are the pass's to meet
  // and report.
  std::optional<ForetoldDocument> next();

 private:
  FileSet listing_;
  std::size_t linesRead_ = 0;
  Text line_;  // the listing line read last, read into again for each line
  bool opened_ = false;
  bool ended_ = false;
};

}  // namespace kolp
