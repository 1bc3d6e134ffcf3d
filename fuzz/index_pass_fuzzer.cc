// The whole index pass over an in-memory directory, then closeAll as the end of a run does.
//
// The input is cut at every "@@@@" into parts. The first part is DIRLIST. Part k (k = 1, 2,
// ...) is the document of the k-th listing line that names a file (not empty, not beginning
// with a blank or a dot), stored under the host name that the line's candidate name opens;
// a part that is the single byte "/" makes that name a subdirectory instead. Names left
// without a part lead to no file. A line whose name is malformed, names a file already given
// a part, or names DIRLIST or CATALOG itself takes no part (the listing and the report are
// never replaced); the next line takes it.
//
// Checked: no run-time error escapes the pass, and the pass taking the searches of the
// documents' first chunks made ahead of it (as the read-ahead's workers make them) gives the
// very catalog, counts and screen that the pass reading the documents gives; CATALOG is whole 128-byte blocks and parses as
// the page-1 header, then entries "name:description" ending in CR LF, where the name is a
// candidate name of the listing (in listing order) and the description 0 to 65 codes of at
// most 127, a form-feed line and the next page header straight after every 56th entry, and
// the Ctrl-Z straight after the last line, in the last block; the entries found are as many
// as filesIndexed, and the page counts agree; linesProcessed is at most the listing's lines.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "testing/linux_documents.h"
#include "testing/memory_searches.h"
#include "indexer/description_cleaner.h"
#include "indexer/description_finder.h"
#include "indexer/listing_reader.h"
#include "platform/host_names.h"
#include "runtime/files/short_file_name.h"

namespace kolp::fuzz {
namespace {

constexpr int entriesPerPage = 56;
constexpr char ctrlZ = '\x1a';

struct Listing {
  std::vector<std::string> candidateNames;  // of every line, in order
  std::size_t lines = 0;
};

// Reads DIRLIST the way the program does, on its own file set, for the names it will meet.
Listing readListing(MemoryFiles& disk) {
  Listing listing;
  FileSet files(disk);
  files.openInput(1, "DIRLIST");
  while (!files.atEnd(1)) {
    Text line = files.readLine(1);
    ++listing.lines;
    listing.candidateNames.push_back(candidateNameOf(leftOf(line, 12)).bytes());
  }
  files.closeAll();
  return listing;
}

bool namesAFile(const std::string& candidateName) {
  return candidateName.size() > 1 && candidateName[0] != ' ' && candidateName[0] != '.';
}

// Stores the documents under the names the listing's lines open.
void putDocuments(MemoryFiles& disk, const Listing& listing, const std::vector<std::string>& parts) {
  std::size_t next = 1;
  for (const std::string& candidate : listing.candidateNames) {
    if (next >= parts.size()) return;
    if (!namesAFile(candidate)) continue;
    std::optional<ShortFileName> name = parseShortFileName(Text(candidate));
    if (!name) continue;
    std::string host = hostName(*name);
    if (!isPlainHostName(host) || host == "DIRLIST" || host == "CATALOG" || disk.exists(host)) continue;
    if (parts[next] == "/") disk.putDirectory(host);
    else disk.put(host, parts[next]);
    ++next;
  }
}

// Whether the catalog bytes are the header of page 1 followed by exactly `entries` entries
// of the listed names, with their page breaks, and the Ctrl-Z in the last block. Entry lines
// may hold CR LF inside their descriptions, so every way of reading them is tried. A reading
// that has got to a place with a name earlier in the listing can go on wherever one with a
// later name can, so for each place only the earliest name is kept; that keeps the search
// small.
class CatalogParser {
 public:
  CatalogParser(const std::string& bytes, const std::vector<std::string>& names, int entries)
      : bytes_(bytes), entries_(entries) {
    for (std::size_t k = 0; k < names.size(); ++k) listed_[names[k]].push_back(k);
  }

  bool parses() {
    std::string first = pageHeader(1);
    if (bytes_.compare(0, first.size(), first) != 0) return false;
    pending_.push_back({first.size(), 0, 0});
    while (!pending_.empty()) {
      State s = pending_.back();
      pending_.pop_back();
      auto [tried, isNew] = earliestName_.try_emplace({s.at, s.entries}, s.name);
      if (!isNew && tried->second <= s.name) continue;
      tried->second = s.name;
      if (s.entries == entries_) {
        if (endsAt(s.at)) return true;
        continue;
      }
      tryEntries(s);
    }
    return false;
  }

 private:
  static constexpr std::size_t shortestName = 3;  // "X.X"
  static constexpr std::size_t longestName = 12;  // 8 + "." + 3

  struct State {
    std::size_t at;
    std::size_t name;  // the earliest listing line whose name the next entry may carry
    int entries;
  };

  bool endsAt(std::size_t at) const {
    return at < bytes_.size() && bytes_[at] == ctrlZ &&
           (at + 1 + blockSize - 1) / blockSize * blockSize == bytes_.size();
  }

  bool startsWith(std::size_t at, const std::string& text) const {
    return bytes_.compare(at, text.size(), text) == 0;
  }

  // Every listed name that the bytes at s.at begin with, followed by its colon.
  void tryEntries(const State& s) {
    for (std::size_t length = shortestName; length <= longestName; ++length) {
      if (s.at + length >= bytes_.size() || bytes_[s.at + length] != ':') continue;
      auto listed = listed_.find(bytes_.substr(s.at, length));
      if (listed == listed_.end()) continue;
      auto line = std::lower_bound(listed->second.begin(), listed->second.end(), s.name);
      if (line != listed->second.end()) tryEntry(s, *line, s.at + length + 1);
    }
  }

  // An entry at s.at whose description starts at `description`: every CR LF within the 65
  // codes after the colon may end it.
  void tryEntry(const State& s, std::size_t name, std::size_t description) {
    for (int length = 0; length <= descriptionWidth; ++length) {
      std::size_t end = description + static_cast<std::size_t>(length);
      if (end + 1 < bytes_.size() && bytes_[end] == '\r' && bytes_[end + 1] == '\n') {
        afterEntry(end + 2, name, s.entries + 1);
      }
      if (end >= bytes_.size() || static_cast<std::uint8_t>(bytes_[end]) > 127) return;
    }
  }

  void afterEntry(std::size_t at, std::size_t name, int entries) {
    if (entries % entriesPerPage == 0) {
      std::string pageBreak = "\x0c\r\n" + pageHeader(entries / entriesPerPage + 1);
      if (!startsWith(at, pageBreak)) return;
      at += pageBreak.size();
    }
    pending_.push_back({at, name, entries});
  }

  const std::string& bytes_;
  int entries_;
  std::map<std::string, std::vector<std::size_t>> listed_;  // name -> its listing lines
  std::vector<State> pending_;
  std::map<std::pair<std::size_t, int>, std::size_t> earliestName_;  // (place, entries) -> name
};

// The pass over the input's directory, its documents read by the pass itself, or searched
// ahead of it from their first chunks.
struct PassRun {
  FuzzRuntime f;
  Listing listing;
  std::string catalog;
};

void runPass(PassRun& run, const std::vector<std::string>& parts, bool searchedAhead) {
  run.f.disk.readDocumentsWith(linuxDocumentTexts());
  run.f.disk.put("DIRLIST", parts[0]);
  run.listing = readListing(run.f.disk);
  putDocuments(run.f.disk, run.listing, parts);
  MemorySearches searches(run.f.disk);
  try {
    runIndexPass(run.f.state, run.f.rt, searchedAhead ? &searches : nullptr);
    run.f.files.closeAll();
  } catch (const RunError& error) {
    std::fprintf(stderr, "run-time error %d in line %d\n", error.code, run.f.rt.step);
    require(false, "no run-time error escapes the index pass");
  }
  require(!run.f.disk.created().empty(), "the catalog was created");
  std::optional<std::string> catalog = run.f.disk.contents(run.f.disk.created().front());
  require(catalog.has_value(), "the catalog exists");
  run.catalog = *catalog;
}

}  // namespace
}  // namespace kolp::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kolp;
  using namespace kolp::fuzz;
  std::vector<std::string> parts = splitParts(data, size);
  PassRun read;
  runPass(read, parts, false);
  const FuzzRuntime& f = read.f;
  const std::string& catalog = read.catalog;

  require(f.state.linesProcessed <= static_cast<float>(read.listing.lines),
          "linesProcessed is at most the number of listing lines");
  require(catalog.size() % blockSize == 0, "the catalog is whole 128-byte blocks");
  require(f.state.pageNumber == f.state.filesIndexed / entriesPerPage + 1,
          "a new page follows every 56th entry");
  require(f.state.pageLineCount == 4 + f.state.filesIndexed % entriesPerPage,
          "the page line count is the header and the entries of the last page");
  CatalogParser parser(catalog, read.listing.candidateNames, f.state.filesIndexed);
  require(parser.parses(), "the catalog parses into filesIndexed entries of the listed names");

  PassRun ahead;
  runPass(ahead, parts, true);
  require(ahead.catalog == catalog, "the searches made ahead give the catalog the documents' lines give");
  require(ahead.f.state.filesIndexed == f.state.filesIndexed && ahead.f.console.frame() == f.console.frame(),
          "the searches made ahead give the counts and the screen the documents' lines give");
  return 0;
}
