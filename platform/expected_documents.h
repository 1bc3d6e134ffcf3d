#pragma once
// The documents the index pass is going to open, foretold in the order it opens them, for a
// host that can read them ahead. Only a forecast: the pass opens what it opens, and a name
// foretold wrongly costs the host some work and changes nothing else.

#include "platform/host_files.h"

namespace kolp {

class ExpectedDocuments {
 public:
  virtual ~ExpectedDocuments() = default;
  // The name of the next document the pass will open and read; false once none is foreseen.
  virtual bool next(ShortFileName& name) = 0;
};

}  // namespace kolp
