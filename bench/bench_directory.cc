#include "bench/bench_directory.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace kolp::bench {

namespace {

// What one listed name stands for. The mix repeats every hundred names, so a directory of any
// size has the same share of each kind and the kinds are interleaved in listing order.
enum class Kind {
  memo, commentDocument, wordStar, excluded, longDocument, plain, subdirectory, missing, notice,
  markedLetter, subjectLetter, unmarkedLetter
};

Kind kindOf(int i, Mix mix) {
  if (mix == Mix::notices) return Kind::notice;
  if (mix == Mix::thirds) {
    int slot = i % 100;
    if (slot < 10) return Kind::excluded;
    if (slot < 40) return Kind::markedLetter;
    if (slot < 70) return Kind::subjectLetter;
    return Kind::unmarkedLetter;
  }
  int slot = i % 100;
  if (slot < 25) return Kind::memo;
  if (slot < 45) return Kind::commentDocument;
  if (slot < 60) return Kind::wordStar;
  if (slot < 70) return Kind::excluded;
  if (slot < 85) return Kind::longDocument;
  if (slot < 93) return Kind::plain;
  if (slot < 96) return Kind::subdirectory;
  return Kind::missing;
}

// Names D0000000 to D9999999: eight capitals and digits, as a DOS listing shows them.
std::string documentName(int i) {
  char name[16];
  std::snprintf(name, sizeof name, "D%07d", i);
  return name;
}

std::string crlf(const std::string& line) { return line + "\r\n"; }

std::string bodyLine(int i, int n) {
  return "Line " + std::to_string(n) + " of document " + std::to_string(i) +
         ": the quarterly figures and the notes that go with them.";
}

std::string memo(int i) {
  int slot = i % 100;
  std::string text = crlf("MEMORANDUM") + crlf("") + crlf("TO: All branch offices");
  text += crlf("Subject: Quarterly figures for region " + std::to_string(i));
  text += crlf("FROM: Head office, accounts") + crlf("");
  for (int n = 7; n <= 12; ++n) {
    // A few memos carry a second heading further down, in capitals.
    if (slot < 5 && n == 9) text += crlf("SUBJECT: Follow-up to memo " + std::to_string(i));
    else text += crlf(bodyLine(i, n));
  }
  return text + "\x1a";
}

std::string commentDocument(int i) {
  std::string text = crlf("..Minutes of the garden club meeting number " + std::to_string(i));
  for (int n = 2; n <= 30; ++n) text += crlf(bodyLine(i, n));
  return text + "\x1a";
}

// WordStar text: the last letter of each word carries the high bit, lines within a paragraph
// end in a soft return (0x8D 0x0A), a paragraph ends in CR LF.
std::string wordStarParagraph(int i) {
  const char* words[] = {"The", "second", "chapter", "describes", "the", "printer", "set-up",
                         "and", "the", "dot", "commands", "that", "shape", "each", "page"};
  std::string text;
  int column = 0;
  for (int w = 0; w < 45; ++w) {
    std::string word = words[(w + i) % 15];
    word.back() = static_cast<char>(static_cast<unsigned char>(word.back()) | 0x80);
    text += word;
    column += static_cast<int>(word.size()) + 1;
    if (column > 60) {
      text += "\x8d\n";
      column = 0;
    } else {
      text += ' ';
    }
  }
  return text + "\r\n";
}

std::string wordStar(int i) {
  std::string text = crlf(".op") + crlf(".pl 66");
  if (i % 3 == 0) text += crlf("Subject: Draft of chapter " + std::to_string(i % 40));
  else text += crlf("..Chapter " + std::to_string(i % 40) + " of the manual, second draft");
  for (int p = 0; p < 6; ++p) text += wordStarParagraph(i + p);
  return text + "\x1a";
}

// Programs, batch procedures and sources: opened, then passed over by their extension, even
// when they hold a heading.
std::string excludedExtension(int i) {
  static const char* extensions[] = {"EXE", "COM", "BAT", "DAT", "C"};
  return extensions[i % 5];
}

std::string excluded(int i) {
  std::string extension = excludedExtension(i);
  if (extension == "BAT") return crlf("REM Subject: start-up of the office machines") + crlf("ECHO OFF");
  if (extension == "C") return crlf("/* Subject: the sort routine */") + crlf("int main() { return 0; }");
  std::string bytes("MZ\x90\x00\x03\x00\x00\x00\x04\x00", 10);
  for (int n = 0; n < 500; ++n) bytes += static_cast<char>((n * 37 + i) & 0xff);
  return bytes;
}

// Long reports: the heading on line 15 is found, the one on line 25 lies past the twenty
// lines searched, and most of the file is never read.
std::string longDocument(int i) {
  std::string text;
  for (int n = 1; n <= 120; ++n) {
    if (n == 15) text += crlf("Subject: Annual report, part " + std::to_string(i));
    else if (n == 25) text += crlf("Subject: this heading is never read");
    else text += crlf(bodyLine(i, n));
  }
  return text + "\x1a";
}

// A notice of exactly 4 KiB with its subject on the third line: the even ones written on a PC
// (CR LF, the last byte a Ctrl-Z), the odd ones on Linux (line feeds, UTF-8 accents).
std::string notice(int i) {
  bool pc = i % 2 == 0;
  std::string end = pc ? "\r\n" : "\n";
  std::string text = "From: the parish office" + end + "Date: 22 April 1988" + end;
  text += pc ? "Subject: Notice " + std::to_string(i) + " to the members" + end
             : "Subject: Réunion du comité, avis " + std::to_string(i) + end;
  text += end;
  for (int n = 5; text.size() < 4096; ++n) text += bodyLine(i, n) + end;
  std::string last = pc ? "\r\n\x1a" : "\n";
  text.resize(4096 - last.size());
  return text + last;
}

// A letter of 600 to 4,000 bytes: its first lines as the kind says, then body lines.
std::string letter(Kind kind, int i) {
  const std::size_t size = 600 + static_cast<std::size_t>(i) * 37 % 3400;
  std::string text;
  if (kind == Kind::markedLetter) text += crlf("..Letter " + std::to_string(i) + " to the garden club");
  text += crlf("14 Mill Lane") + crlf("22 April 1988");
  if (kind == Kind::subjectLetter) text += crlf("Subject: the order of seed potatoes, number " + std::to_string(i));
  text += crlf("Dear Mrs Byrne,");
  for (int n = 5; text.size() + 100 < size; ++n) text += crlf(bodyLine(i, n));
  return text + "\x1a";
}

std::string plain(int i) {
  std::string text;
  for (int n = 1; n <= 12; ++n) text += crlf(bodyLine(i, n));
  return text + "\x1a";
}

std::string extensionOf(Kind kind, int i) {
  switch (kind) {
    case Kind::memo: return "TXT";
    case Kind::commentDocument: return "DOC";
    case Kind::wordStar: return "WS";
    case Kind::excluded: return excludedExtension(i);
    case Kind::longDocument: return "RPT";
    case Kind::plain: return "BAK";
    case Kind::subdirectory: return "";
    case Kind::missing: return "TXT";
    case Kind::notice: return "TXT";
    case Kind::markedLetter: return "LET";
    case Kind::subjectLetter: return "DOC";
    case Kind::unmarkedLetter: return "TXT";
  }
  return "";
}

// How the file is spelt on disk. Most are in capitals, as the listing shows them; some memos
// are in small letters and a few in mixed case, as files copied from elsewhere are, so the
// case-insensitive lookup is part of the work.
std::string hostSpelling(Kind kind, const std::string& name, const std::string& extension, int i) {
  std::string host = extension.empty() ? name : name + "." + extension;
  int slot = i % 100;
  if (kind != Kind::memo) return host;
  if (slot >= 5 && slot < 15) {
    for (char& c : host) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  } else if (slot == 15) {
    for (std::size_t k = 1; k < host.size(); ++k) {
      host[k] = static_cast<char>(std::tolower(static_cast<unsigned char>(host[k])));
    }
  }
  return host;
}

int entriesOf(Kind kind, int i) {
  switch (kind) {
    case Kind::memo: return i % 100 < 5 ? 2 : 1;
    case Kind::commentDocument:
    case Kind::wordStar:
    case Kind::longDocument:
    case Kind::notice:
    case Kind::markedLetter:
    case Kind::subjectLetter: return 1;
    default: return 0;
  }
}

std::string contentsOf(Kind kind, int i) {
  switch (kind) {
    case Kind::memo: return memo(i);
    case Kind::commentDocument: return commentDocument(i);
    case Kind::wordStar: return wordStar(i);
    case Kind::excluded: return excluded(i);
    case Kind::longDocument: return longDocument(i);
    case Kind::plain: return plain(i);
    case Kind::notice: return notice(i);
    case Kind::markedLetter:
    case Kind::subjectLetter:
    case Kind::unmarkedLetter: return letter(kind, i);
    default: return "";
  }
}

void writeFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

// A file entry in the DOS columns: name in 1-8, extension in 10-12, then size, date, time.
std::string listingEntry(const std::string& name, const std::string& extension, std::size_t size,
                         bool directory) {
  char line[64];
  std::snprintf(line, sizeof line, "%-8s %-3s %9s  4-22-88  10:00a", name.c_str(),
                extension.c_str(), directory ? "<DIR>   " : std::to_string(size).c_str());
  return line;
}

}  // namespace

Mix mixNamed(const std::string& name) {
  if (name == "office") return Mix::office;
  if (name == "notices") return Mix::notices;
  if (name == "thirds") return Mix::thirds;
  throw std::invalid_argument("no mix named " + name + " (office, notices or thirds)");
}

BenchDirectory makeBenchDirectory(const std::string& path, int documents, Mix mix) {
  namespace fs = std::filesystem;
  fs::remove_all(path);
  fs::create_directories(path);
  BenchDirectory made{path, {}, 0, 0};
  std::string listing = crlf("") + crlf(" Volume in drive C is BENCH") +
                        crlf(" Directory of  C:\\BENCH") + crlf("") +
                        crlf(".            <DIR>      4-22-88  10:00a") +
                        crlf("..           <DIR>      4-22-88  10:00a");
  made.countedLines = 6;
  for (int i = 0; i < documents; ++i) {
    Kind kind = kindOf(i, mix);
    std::string name = documentName(i);
    std::string extension = extensionOf(kind, i);
    std::string host = hostSpelling(kind, name, extension, i);
    std::string bytes = contentsOf(kind, i);
    if (kind == Kind::subdirectory) fs::create_directory(fs::path(path) / host);
    else if (kind != Kind::missing) writeFile(fs::path(path) / host, bytes);
    listing += crlf(listingEntry(name, extension, bytes.size(), kind == Kind::subdirectory));
    made.listedHostNames.push_back(host);
    made.countedLines += 1;
    made.expectedEntries += entriesOf(kind, i);
  }
  // The summary line begins with blanks and is not counted.
  char summary[64];
  std::snprintf(summary, sizeof summary, "   %d File(s)  81234944 bytes free", documents);
  listing += crlf(summary) + "\x1a";
  writeFile(fs::path(path) / "DIRLIST", listing);
  // The files just made go to the disk now, not while the loops are timed: the writing-back
  // of half a gigabyte would otherwise fall into whichever loop happens to run meanwhile.
  ::sync();
  return made;
}

}  // namespace kolp::bench
