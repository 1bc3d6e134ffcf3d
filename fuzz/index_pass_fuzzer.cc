// The whole index pass over an in-memory directory, then closeAll as the end of a run does.
//
// The input is cut at every "@@@@" into parts. The first part is DIRLIST. Part k (k = 1, 2,
// ...) is the document of the k-th listing line that names a file (not empty, not beginning
// with a blank or a dot), stored under the host name that the line's candidate name opens;
// a part that is the single byte "/" makes that name a subdirectory instead. Names left
// without a part lead to no file. Names that open DIRLIST or CATALOG themselves get no part,
// so the listing and the report are never replaced.
//
// Checked: no run-time error escapes the pass; CATALOG is whole 128-byte blocks and parses as
// the page-1 header, then entries "name:description" ending in CR LF, where the name is a
// candidate name of the listing (in listing order) and the description 0 to 65 codes of at
// most 127, a form-feed line and the next page header straight after every 56th entry, and
// the Ctrl-Z straight after the last line, in the last block; the entries found are as many
// as filesIndexed, and the page counts agree; linesProcessed is at most the listing's lines.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "indexer/description_cleaner.h"
#include "indexer/listing_reader.h"
#include "platform/host_names.h"
#include "runtime/short_file_name.h"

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
// may hold CR LF inside their descriptions, so every way of reading them is tried; states
// already tried are remembered, which keeps the search small.
class CatalogParser {
 public:
  CatalogParser(const std::string& bytes, const std::vector<std::string>& names, int entries)
      : bytes_(bytes), names_(names), entries_(entries) {}

  bool parses() {
    std::string first = pageHeader(1);
    if (bytes_.compare(0, first.size(), first) != 0) return false;
    pending_.push_back({first.size(), 0, 0});
    while (!pending_.empty()) {
      State s = pending_.back();
      pending_.pop_back();
      if (!tried_.insert(s).second) continue;
      if (s.entries == entries_ && endsAt(s.at)) return true;
      if (s.entries == entries_ || s.name == names_.size()) continue;
      pending_.push_back({s.at, s.name + 1, s.entries});  // the entry belongs to a later name
      tryEntry(s);
    }
    return false;
  }

 private:
  struct State {
    std::size_t at;
    std::size_t name;
    int entries;
    auto operator<=>(const State&) const = default;
  };

  bool endsAt(std::size_t at) const {
    return at < bytes_.size() && bytes_[at] == ctrlZ &&
           (at + 1 + blockSize - 1) / blockSize * blockSize == bytes_.size();
  }

  bool startsWith(std::size_t at, const std::string& text) const {
    return bytes_.compare(at, text.size(), text) == 0;
  }

  // An entry of name s.name at s.at: every CR LF within the 65 codes after the colon may end it.
  void tryEntry(const State& s) {
    const std::string& name = names_[s.name];
    if (!startsWith(s.at, name + ":")) return;
    std::size_t description = s.at + name.size() + 1;
    for (int length = 0; length <= descriptionWidth; ++length) {
      std::size_t end = description + static_cast<std::size_t>(length);
      if (end + 1 < bytes_.size() && bytes_[end] == '\r' && bytes_[end + 1] == '\n') {
        afterEntry(end + 2, s);
      }
      if (end >= bytes_.size() || static_cast<std::uint8_t>(bytes_[end]) > 127) return;
    }
  }

  void afterEntry(std::size_t at, const State& s) {
    int entries = s.entries + 1;
    if (entries % entriesPerPage == 0) {
      std::string pageBreak = "\x0c\r\n" + pageHeader(entries / entriesPerPage + 1);
      if (!startsWith(at, pageBreak)) return;
      at += pageBreak.size();
    }
    pending_.push_back({at, s.name, entries});
  }

  const std::string& bytes_;
  const std::vector<std::string>& names_;
  int entries_;
  std::vector<State> pending_;
  std::set<State> tried_;
};

}  // namespace
}  // namespace kolp::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kolp;
  using namespace kolp::fuzz;
  std::vector<std::string> parts = splitParts(data, size);
  FuzzRuntime f;
  f.disk.put("DIRLIST", parts[0]);
  Listing listing = readListing(f.disk);
  putDocuments(f.disk, listing, parts);

  try {
    runIndexPass(f.state, f.rt);
    f.files.closeAll();
  } catch (const RunError& error) {
    std::fprintf(stderr, "run-time error %d in line %d\n", error.code, f.rt.step);
    require(false, "no run-time error escapes the index pass");
  }

  require(f.state.linesProcessed <= static_cast<float>(listing.lines),
          "linesProcessed is at most the number of listing lines");
  require(!f.disk.created().empty(), "the catalog was created");
  std::optional<std::string> catalog = f.disk.contents(f.disk.created().front());
  require(catalog.has_value(), "the catalog exists");
  require(catalog->size() % blockSize == 0, "the catalog is whole 128-byte blocks");
  require(f.state.pageNumber == f.state.filesIndexed / entriesPerPage + 1,
          "a new page follows every 56th entry");
  require(f.state.pageLineCount == 4 + f.state.filesIndexed % entriesPerPage,
          "the page line count is the header and the entries of the last page");
  CatalogParser parser(*catalog, listing.candidateNames, f.state.filesIndexed);
  require(parser.parses(), "the catalog parses into filesIndexed entries of the listed names");
  return 0;
}
