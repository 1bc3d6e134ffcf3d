#include "indexer/description_finder.h"

#include <utility>

#include "indexer/description_cleaner.h"
#include "indexer/file_admission.h"
#include "runtime/files/text_input.h"

namespace kolp {

namespace {

constexpr int linesSearched = 20;
constexpr int commentLines = 5;

}  // namespace

int keywordPosition(std::string_view line) {
  std::size_t at = line.find("SUBJECT:");
  if (at == std::string_view::npos) at = line.find("Subject:");
  return at == std::string_view::npos ? 0 : static_cast<int>(at) + 1;
}

namespace {

// The lines the search reads, one after the other, each with what it is to the search.
class SearchedLines {
 public:
  virtual ~SearchedLines() = default;
  virtual bool atEnd() = 0;
  // Line n, read; the finding's line stays good until the next line is read.
  virtual const LineFinding& next(int n) = 0;
};

// Where the search goes with what it finds, step by step.
class SearchSteps {
 public:
  virtual ~SearchSteps() = default;
  virtual void atStep(StepNumber step) = 0;
  virtual void found(int n, const LineFinding& finding) = 0;
};

// The rule of the search, the one place it is written; true when the lines gave a
// description. A comment line near the top describes the document and ends the search;
// keyword lines are looked for, the capital keyword first, in all twenty lines.
bool searchLines(SearchedLines& lines, SearchSteps& steps) {
  bool found = false;
  for (int n = 1; n <= linesSearched; ++n) {
    steps.atStep(7100);  // end test and read of a document line
    if (lines.atEnd()) return found;
    const LineFinding& finding = lines.next(n);
    steps.atStep(7110);  // a comment line
    if (finding.kind == LineFinding::Kind::comment) {
      steps.found(n, finding);
      return true;
    }
    steps.atStep(7120);  // a keyword line
    if (finding.kind == LineFinding::Kind::keyword) {
      steps.found(n, finding);
      found = true;
    }
  }
  return found;
}

// What line n, just read into the finding, is to the search.
void tellLine(int n, LineFinding& finding) {
  const Text& line = finding.line;
  if (n <= commentLines && line.bytes().starts_with("..")) {
    finding.kind = LineFinding::Kind::comment;
    return;
  }
  finding.keywordPosition = keywordPosition(line.bytes());
  finding.kind = finding.keywordPosition > 0 ? LineFinding::Kind::keyword : LineFinding::Kind::none;
}

// The lines of file 1 as the pass reads them.
class FileLines : public SearchedLines {
 public:
  explicit FileLines(FileSet& files) : files_(files) {}
  bool atEnd() override { return files_.atEnd(documentFile); }
  const LineFinding& next(int n) override {
    files_.readLine(documentFile, finding_.line);  // read into again for each line
    tellLine(n, finding_);
    return finding_;
  }

 private:
  FileSet& files_;
  LineFinding finding_;
};

// The lines of a document's first chunk, read by the rules of text_input.h. A read past the
// chunk ends the lines; of a document that goes on past it, it spoils the search.
class ChunkLines : public SearchedLines, public BlockSource {
 public:
  ChunkLines(std::span<const std::uint8_t> chunk, bool whole) : chunk_(chunk), whole_(whole) {}
  bool open() { return input_.readFirstBlocks(std::nullopt) == FileFailure::none; }
  TextEncoding encoding() { return input_.encoding(); }
  bool spoiled() const { return spoiled_; }
  int linesRead() const { return read_; }

  bool atEnd() override {
    FileFailure failure = FileFailure::none;
    return input_.atEnd(failure) || failure != FileFailure::none;
  }
  const LineFinding& next(int n) override {
    if (input_.readLine(finding_.line) != FileFailure::none) finding_.line = Text();
    read_ = n;
    tellLine(n, finding_);
    return finding_;
  }
  // The chunk in the first read; after it the end of a whole document, and a failure, which
  // ends the lines, for one that goes on.
  FileFailure readBlocks(std::span<std::uint8_t> room, int& bytesRead) override {
    bytesRead = 0;
    if (served_) {
      spoiled_ = spoiled_ || !whole_;
      return whole_ ? FileFailure::none : FileFailure::mediaError;
    }
    served_ = true;
    std::copy(chunk_.begin(), chunk_.end(), room.begin());
    bytesRead = static_cast<int>(chunk_.size());
    return FileFailure::none;
  }

 private:
  std::span<const std::uint8_t> chunk_;
  bool whole_;
  TextInput input_{*this};
  bool served_ = false;
  bool spoiled_ = false;
  int read_ = 0;
  LineFinding finding_;
};

// The lines as a search made ahead of the pass found them.
class ReplayedLines : public SearchedLines {
 public:
  explicit ReplayedLines(const ChunkSearch& search) : search_(search) {}
  bool atEnd() override { return read_ == search_.linesRead; }
  const LineFinding& next(int n) override {
    read_ = n;
    if (at_ == search_.found.size() || search_.found[at_].line != n) return plainLine_;
    const ChunkSearch::Found& found = search_.found[at_++];
    finding_.kind = found.kind;
    finding_.keywordPosition = found.keywordPosition;
    finding_.line.assign(std::string_view(search_.lines).substr(found.start, found.length));
    return finding_;
  }

 private:
  const ChunkSearch& search_;
  int read_ = 0;
  std::size_t at_ = 0;
  LineFinding finding_;
  const LineFinding plainLine_{};
};

// The steps of a search made ahead of the pass: what it finds is kept in the search.
class KeptSteps : public SearchSteps {
 public:
  explicit KeptSteps(ChunkSearch& search) : search_(search) {}
  void atStep(StepNumber) override {}
  void found(int n, const LineFinding& finding) override {
    const std::string& line = finding.line.bytes();
    search_.found.push_back({n, finding.kind, finding.keywordPosition, search_.lines.size(), line.size()});
    search_.lines += line;
  }

 private:
  ChunkSearch& search_;
};

// The pass's steps: each description found is cleaned and written as a catalog entry. A
// document that can be described by its properties has its empty descriptions held back
// until one that says something comes, which they then go before; when none comes, the
// properties describe the document in their place.
class PassSteps : public SearchSteps {
 public:
  PassSteps(ProgramState& state, Runtime& rt, const Text& candidateName, TextEncoding encoding,
            bool holdsEmptyDescriptions)
      : state_(state), rt_(rt), candidateName_(candidateName), encoding_(encoding),
        holdsEmpty_(holdsEmptyDescriptions) {}
  void atStep(StepNumber step) override { rt_.atStep(step); }
  void found(int, const LineFinding& finding) override {
    if (holdsEmpty_) {
      if (cleanText(foundText(finding), encoding_).empty()) {
        held_.push_back(finding);
        return;
      }
      holdsEmpty_ = false;
      for (const LineFinding& before : held_) write(before);
      held_.clear();
    }
    write(finding);
    wrote_ = true;
  }
  // True when the lines described the document: an entry was written of them.
  bool described() const { return wrote_; }

 private:
  static Text foundText(const LineFinding& finding) {
    const Text& line = finding.line;
    if (finding.kind == LineFinding::Kind::comment) return rightOf(line, line.length() - 2);
    return textAfterKeyword(line, finding.keywordPosition);
  }
  void write(const LineFinding& finding) {
    const Text& line = finding.line;
    if (finding.kind == LineFinding::Kind::comment) {
      cleanDescription(state_, rt_, candidateName_, rightOf(line, line.length() - 2), encoding_);
    } else {
      cleanDescription(state_, rt_, candidateName_, line, finding.keywordPosition, encoding_);
    }
  }

  ProgramState& state_;
  Runtime& rt_;
  const Text& candidateName_;
  TextEncoding encoding_;
  bool holdsEmpty_;
  bool wrote_ = false;
  std::vector<LineFinding> held_;
};

// The property that describes a document: its subject, or when that gives nothing, its
// title; nothing when neither gives a description. Only word processors' documents and PDFs
// say anything; a text file has no properties.
std::optional<Text> describingProperty(const DocumentProperties& properties) {
  for (const std::string& property : {properties.subject, properties.title}) {
    const Text text{std::string_view(property)};
    if (!cleanText(text, TextEncoding::utf8).empty()) return text;
  }
  return std::nullopt;
}

}  // namespace

bool searchFirstChunk(std::span<const std::uint8_t> chunk, bool whole, ChunkSearch& search) {
  search.linesRead = 0;
  search.found.clear();
  search.lines.clear();
  ChunkLines lines(chunk.first(std::min(chunk.size(), fileChunkBytes)), whole && chunk.size() <= fileChunkBytes);
  if (!lines.open()) return false;
  search.encoding = lines.encoding();
  KeptSteps steps(search);
  searchLines(lines, steps);
  search.linesRead = lines.linesRead();
  return !lines.spoiled();
}

std::optional<ChunkSearch> searchFirstChunk(std::span<const std::uint8_t> chunk, bool whole) {
  ChunkSearch search;
  if (!searchFirstChunk(chunk, whole, search)) return std::nullopt;
  return search;
}

// A document whose lines give no description, or only empty ones, is described by what it
// says of itself.
void findDescriptions(ProgramState& state, Runtime& rt, const Text& candidateName, const ChunkSearch* searched) {
  // A description of a UTF-8 text is spelled in ASCII before it is cleaned. File 1 is open
  // for input here, so the questions raise nothing.
  const std::optional<Text> property = describingProperty(rt.files.properties(documentFile));
  const TextEncoding encoding = searched ? searched->encoding : rt.files.encoding(documentFile);
  PassSteps steps(state, rt, candidateName, encoding, property.has_value());
  if (searched) {
    ReplayedLines lines(*searched);
    searchLines(lines, steps);
  } else {
    FileLines lines(rt.files);
    searchLines(lines, steps);
  }
  if (steps.described()) return;
  rt.atStep(7130);  // the document's own subject or title
  if (property) cleanDescription(state, rt, candidateName, *property, TextEncoding::utf8);
}

}  // namespace kolp
