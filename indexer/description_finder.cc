#include "indexer/description_finder.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "base/run_error.h"
#include "indexer/description_cleaner.h"
#include "indexer/file_admission.h"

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
  virtual void found(const LineFinding& finding) = 0;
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
      steps.found(finding);
      return true;
    }
    steps.atStep(7120);  // a keyword line
    if (finding.kind == LineFinding::Kind::keyword) {
      steps.found(finding);
      found = true;
    }
  }
  return found;
}

// The lines of an input file as its file set reads them.
class FileLines : public SearchedLines {
 public:
  FileLines(FileSet& files, FileNumber number) : files_(files), number_(number) {}
  bool atEnd() override { return files_.atEnd(number_); }
  const LineFinding& next(int n) override {
    files_.readLine(number_, finding_.line);  // read into again for each line
    read_ = n;
    const Text& line = finding_.line;
    if (n <= commentLines && line.bytes().starts_with("..")) {
      finding_.kind = LineFinding::Kind::comment;
    } else {
      finding_.keywordPosition = keywordPosition(line.bytes());
      finding_.kind = finding_.keywordPosition > 0 ? LineFinding::Kind::keyword : LineFinding::Kind::none;
    }
    return finding_;
  }
  int linesRead() const { return read_; }

 private:
  FileSet& files_;
  FileNumber number_;
  LineFinding finding_;
  int read_ = 0;
};

// The lines as a note of the search tells them.
class NotedLines : public SearchedLines {
 public:
  explicit NotedLines(const DescriptionNote& note) : note_(note) {}
  bool atEnd() override { return read_ == note_.linesRead; }
  const LineFinding& next(int n) override {
    read_ = n;
    if (at_ < note_.findings.size() && note_.findings[at_].first == n) return note_.findings[at_++].second;
    return plainLine_;
  }

 private:
  const DescriptionNote& note_;
  int read_ = 0;
  std::size_t at_ = 0;
  const LineFinding plainLine_{};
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
  void found(const LineFinding& finding) override {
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

// The steps of a search made ahead of the pass: what it finds goes into the note, under the
// number of the line it was found in.
class NoteSteps : public SearchSteps {
 public:
  NoteSteps(DescriptionNote& note, const FileLines& lines) : note_(note), lines_(lines) {}
  void atStep(StepNumber) override {}
  void found(const LineFinding& finding) override { note_.findings.emplace_back(lines_.linesRead(), finding); }

 private:
  DescriptionNote& note_;
  const FileLines& lines_;
};

// A file set's host of one file, the first chunk of a document, served as the document's
// host serves it: the first read brings the whole chunk; a chunk shorter than a whole one
// holds all of the file, and later reads bring nothing, as the open's reads do. A whole
// chunk may have more after it, which a later read would bring, after the keep-alive of a
// long read: such a read fails here, and no note is made.
class FirstChunkFiles : public HostFiles {
 public:
  FirstChunkFiles(std::span<const std::uint8_t> chunk, bool utf8) : chunk_(chunk), utf8_(utf8) {}
  FileFailure openForReading(const ShortFileName&, std::unique_ptr<HostFile>& file) override {
    file = std::make_unique<Chunk>(chunk_, utf8_);
    return FileFailure::none;
  }
  FileFailure createForWriting(const ShortFileName&, std::unique_ptr<HostFile>&) override {
    return FileFailure::cannotCreate;
  }
  bool sameFile(const ShortFileName&, const ShortFileName&) override { return false; }

 private:
  class Chunk : public HostFile {
   public:
    Chunk(std::span<const std::uint8_t> bytes, bool utf8) : bytes_(bytes), utf8_(utf8) {}
    FileFailure readBlocks(std::span<std::uint8_t> room, int& bytesRead) override {
      bytesRead = 0;
      if (read_) return bytes_.size() < fileChunkBytes ? FileFailure::none : FileFailure::mediaError;
      if (room.size() < bytes_.size()) return FileFailure::mediaError;
      read_ = true;
      std::copy(bytes_.begin(), bytes_.end(), room.begin());
      bytesRead = static_cast<int>(bytes_.size());
      return FileFailure::none;
    }
    FileFailure writeBlock(const Block&) override { return FileFailure::mediaError; }
    bool sameFileAs(const HostFile&) const override { return false; }
    std::optional<bool> startIsUtf8Text() const override { return utf8_; }

   private:
    std::span<const std::uint8_t> bytes_;
    bool utf8_;
    bool read_ = false;
  };

  std::span<const std::uint8_t> chunk_;
  bool utf8_;
};

}  // namespace

std::unique_ptr<FileNote> descriptionNoteOf(std::span<const std::uint8_t> firstChunk, bool utf8) {
  if (firstChunk.size() > fileChunkBytes) return nullptr;
  FirstChunkFiles host(firstChunk, utf8);
  FileSet files(host);
  auto note = std::make_unique<DescriptionNote>();
  try {
    files.openInput(documentFile, Text("NOTE"));
    FileLines lines(files, documentFile);
    NoteSteps steps(*note, lines);
    searchLines(lines, steps);
    note->linesRead = lines.linesRead();
  } catch (const RunError&) {
    return nullptr;  // the search reads past the chunk: the pass reads the document itself
  }
  return note;
}

namespace {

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

// A document whose lines give no description, or only empty ones, is described by what it
// says of itself.
void findDescriptions(ProgramState& state, Runtime& rt, const Text& candidateName) {
  // A description of a UTF-8 text is spelled in ASCII before it is cleaned. File 1 is open
  // for input here, so the questions raise nothing.
  const std::optional<Text> property = describingProperty(rt.files.properties(documentFile));
  PassSteps steps(state, rt, candidateName, rt.files.encoding(documentFile), property.has_value());
  if (const auto* note = dynamic_cast<const DescriptionNote*>(rt.files.note(documentFile))) {
    NotedLines lines(*note);
    searchLines(lines, steps);
  } else {
    FileLines lines(rt.files, documentFile);
    searchLines(lines, steps);
  }
  if (steps.described()) return;
  rt.atStep(7130);  // the document's own subject or title
  if (property) cleanDescription(state, rt, candidateName, *property, TextEncoding::utf8);
}

}  // namespace kolp
