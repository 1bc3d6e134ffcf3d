#pragma once
// A generated directory of listed documents for the index-pass benchmarks: the documents of
// several kinds, a few subdirectories, names listed but not there, and DIRLIST in the layout
// of the DOS directory command.

#include <string>
#include <vector>

namespace kolp::bench {

struct BenchDirectory {
  std::string path;
  // The host name of every name the listing gives, in listing order, as a plain loop would
  // open it: the file as it is spelt on disk, a subdirectory, or a name that is not there.
  std::vector<std::string> listedHostNames;
  int countedLines = 0;     // listing lines the pass counts
  int expectedEntries = 0;  // catalog entries the pass must write
};

// Makes the directory afresh (removing what an earlier run left there) with `documents`
// listed names. The same count always gives the same bytes.
BenchDirectory makeBenchDirectory(const std::string& path, int documents);

}  // namespace kolp::bench
