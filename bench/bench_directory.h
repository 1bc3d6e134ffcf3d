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

// Which documents the directory holds:
//  - office: the mix of an office's PC directory (memos, minutes, WordStar chapters, programs,
//    long reports, plain texts, subdirectories, names that are not there), in every hundred;
//  - notices: every name a document of exactly 4 KiB with an admitted extension and a
//    `Subject:` line near its top, half of them PC files (CR LF, a Ctrl-Z at the end) and half
//    Linux ones (line feeds, UTF-8): the pass finds an entry in each after a few lines, so its
//    own work per document, not the reading, is what is timed;
//  - thirds: letters of 4 KiB or less as a user might keep them, in every hundred 10 program
//    files and of the rest a third marked by a two-dot line at the top, a third by a
//    `Subject:` line a few lines down, and a third by neither, which the search reads twenty
//    lines of and passes over.
enum class Mix { office, notices, thirds };

// Makes the directory afresh (removing what an earlier run left there) with `documents`
// listed names of the mix. The same count and mix always give the same bytes.
BenchDirectory makeBenchDirectory(const std::string& path, int documents, Mix mix = Mix::office);

// The mix a command line names ("office", "notices" or "thirds"); throws on any other name.
Mix mixNamed(const std::string& name);

}  // namespace kolp::bench
