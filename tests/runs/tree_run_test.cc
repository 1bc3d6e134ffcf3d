// A tree cataloged in one run (kolpent --batch --recursive), in-process, with its passes on
// threads of their own sharing one read-ahead: each directory gets the DIRLIST and CATALOG a
// run of the built kolpent --batch on it alone gives, its lines come in the walk's order, and
// a directory that fails is told by name while the others are cataloged.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "app/tree_run.h"
#include "testing/temp_directory.h"

namespace kolp {
namespace {

namespace fs = std::filesystem;

// A time long past for every generated file and directory, so that a tree made twice lists
// the same.
constexpr std::time_t longAgo = 560'000'000;  // 1987

void setTime(const fs::path& path) {
  const timespec times[2] = {{longAgo, 0}, {longAgo, 0}};
  ::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

// A tree of letters: directories of a few to a hundred documents (a two-dot line, a Subject
// line, neither; long and lower-case names; passed-over extensions), an empty one, names that
// sort around "/" ("1987 old", "1987-b"), a directory that already holds a DIRLIST whose
// alias for a long name is to be kept, and a hidden directory, which is no part of it.
void makeTree(const fs::path& top) {
  std::mt19937 chance(31);
  const std::vector<std::string> directories = {
      "", "1987", "1987 old", "1987-b", "1987/spring", "1987/spring/late", "1988", "Box A", "empty", "big",
      ".hidden", ".hidden/inner"};
  const std::vector<std::string> extensions = {"TXT", "DOC", "txt", "", "EXE", "DAT", "letter"};
  for (const std::string& directory : directories) {
    const fs::path at = top / directory;
    fs::create_directories(at);
    const int documents = directory == "empty" ? 0 : directory == "big" ? 130 : 3 + static_cast<int>(chance() % 20);
    for (int k = 0; k < documents; ++k) {
      const std::string extension = extensions[chance() % extensions.size()];
      std::string name = (chance() % 4 == 0 ? "Letter to the bank " : "L") + std::to_string(k);
      if (!extension.empty()) name += "." + extension;
      std::string text;
      switch (chance() % 3) {
        case 0: text = "..about " + name + " in " + directory + "\r\nDear Sir,\r\n"; break;
        case 1: text = "To: Ann\r\nSubject: " + name + " of " + directory + "\r\n\r\nText.\r\n"; break;
        default: text = "Nothing to tell\nof " + name + "\n"; break;
      }
      writeFile(at / name, text);
      setTime(at / name);
    }
  }
  writeFile(top / "1988" / "Quarterly report.final.txt", "..the quarter\r\n");
  writeFile(top / "1988" / "DIRLIST",
            "QUARTE~7 TXT       16   1-11-87  12:15a Quarterly report.final.txt\r\n\x1a");
  writeFile(top / ".hidden" / "MEMO.TXT", "..hidden\r\n");
  setTime(top / "1988" / "Quarterly report.final.txt");
  setTime(top / "1988" / "DIRLIST");
  setTime(top / ".hidden" / "MEMO.TXT");
  // Deepest first, so that no later change moves a directory's time again.
  for (auto it = directories.rbegin(); it != directories.rend(); ++it) setTime(top / *it);
}

// The walk's directories, as kolpent's lines name them, in their order.
const std::vector<std::string> walked = {"", "/1987", "/1987 old", "/1987-b", "/1987/spring", "/1987/spring/late",
                                         "/1988", "/Box A", "/big", "/empty"};

struct Written {
  std::string out, err;
};

// The two files a catalog of the directory leaves, with the number of bytes free in DIRLIST's
// summary line and the time of "..", which moves as the directory above is cataloged in the
// same minute or not, written as "#".
struct Pair {
  std::string dirlist, catalog;
};
std::string withHash(std::string_view text, std::size_t start, std::size_t end) {
  if (start >= end || end > text.size()) return std::string(text);
  std::string out;
  return out.append(text.substr(0, start)).append("#").append(text.substr(end));
}

std::string masked(const std::string& dirlist) {
  const std::size_t free = dirlist.find(" bytes free");
  if (free == std::string::npos) return dirlist;
  const std::string counted = withHash(dirlist, dirlist.rfind(' ', free - 1) + 1, free);
  // The date and time of "..", from column 22 of its line to its end.
  const std::size_t parent = counted.find("\r\n..  ");
  if (parent == std::string::npos) return counted;
  return withHash(counted, parent + 2 + 21, counted.find("\r\n", parent + 2));
}

std::map<std::string, Pair> pairsOf(const fs::path& top) {
  std::map<std::string, Pair> pairs;
  for (const std::string& directory : walked) {
    const fs::path at = top.string().append(directory);
    pairs[directory] = {masked(readFile(at / "DIRLIST")), readFile(at / "CATALOG")};
  }
  return pairs;
}

// kolpent --batch DIR of the built program, on each directory of the walk in turn: its lines.
Written separateRuns(const std::string& top) {
  TempDirectory lines{"kolp-tree-lines"};
  Written written;
  for (const std::string& directory : walked) {
    const std::string command = std::string(KOLPENT_PROGRAM) + " --batch '" + top + directory + "' </dev/null >" +
                                lines / "out" + " 2>" + lines / "err";
    const int status = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << directory;
    written.out += readFile(lines / "out");
    written.err += readFile(lines / "err");
  }
  return written;
}

TreeRunSettings inProcess(const std::string& tree, Written& written, int passes, bool ownTables = true) {
  TreeRunSettings settings;
  settings.tree = tree;
  settings.out = [&written](std::string_view bytes) { written.out += bytes; };
  settings.err = [&written](std::string_view bytes) { written.err += bytes; };
  // Small windows and batches, so that the passes share the workers many times over.
  settings.readAhead = ReadAheadSettings{3, 16, 4, ownTables};
  settings.passes = passes;
  return settings;
}

// Made twice in the same place: once cataloged a directory at a time by the built kolpent,
// once as a tree in one run, with one pass and with several at once, the shared workers each
// on a table of descriptors of its own (where each directory's is a duplicate taken after the
// workers started) or all on the process's.
TEST(TreeRun, CatalogsEachDirectoryAsKolpentBatchOnItAloneDoes) {
  TempDirectory dir{"kolp-tree"};
  const std::string top = dir / "letters";
  makeTree(top);
  const Written alone = separateRuns(top);
  const std::map<std::string, Pair> expected = pairsOf(top);
  EXPECT_EQ(alone.err, "");
  ASSERT_NE(expected.at("/1988").dirlist.find("QUARTE~7 TXT"), std::string::npos) << "the earlier alias kept";
  for (const auto& [passes, ownTables] : {std::pair{1, true}, std::pair{4, true}, std::pair{4, false}}) {
    SCOPED_TRACE(ownTables ? "workers on tables of their own" : "workers on the shared table");
    fs::remove_all(top);
    makeTree(top);
    Written written;
    EXPECT_EQ(catalogTree(inProcess(top, written, passes, ownTables)), 0);
    EXPECT_EQ(written.out, alone.out) << "the count lines, in the walk's order";
    EXPECT_EQ(written.err, "");
    const std::map<std::string, Pair> made = pairsOf(top);
    for (const std::string& directory : walked) {
      EXPECT_EQ(made.at(directory).dirlist, expected.at(directory).dirlist) << directory << ", " << passes << " passes";
      EXPECT_EQ(made.at(directory).catalog, expected.at(directory).catalog) << directory << ", " << passes << " passes";
    }
    for (const char* hidden : {".hidden", ".hidden/inner"}) {
      EXPECT_FALSE(fs::exists(fs::path(top) / hidden / "DIRLIST")) << hidden;
      EXPECT_FALSE(fs::exists(fs::path(top) / hidden / "CATALOG")) << hidden;
    }
    for (const std::string& directory : walked) {
      for (const auto& entry : fs::directory_iterator(top + directory)) {
        if (entry.is_directory()) continue;
        EXPECT_NE(entry.path().filename().string()[0], '.') << entry.path() << ": nothing hidden is left";
      }
    }
  }
}

// A directory whose DIRLIST cannot be written (a directory stands under the name) and one
// whose CATALOG cannot be (the same): each is told by name, the rest are cataloged, and the
// status is 1. What stands under the names is left as it was.
TEST(TreeRun, TellsADirectoryThatFailsByNameAndCatalogsTheOthers) {
  TempDirectory dir{"kolp-tree"};
  const fs::path top = dir.path() / "tree";
  for (const char* sub : {"a/DIRLIST", "b/CATALOG", "c"}) fs::create_directories(top / sub);
  for (const char* sub : {"a", "b", "c"}) writeFile(top / sub / "MEMO.TXT", "Subject: the rent\r\n");
  Written written;
  const std::string t = top.string();
  EXPECT_EQ(catalogTree(inProcess(t, written, 3)), 1);
  EXPECT_EQ(written.out, t + ": 10 directory file lines processed, 0 files indexed\n" +
                             t + "/a/DIRLIST: 7 directory file lines processed, 0 files indexed\n" +
                             t + "/b/CATALOG: 7 directory file lines processed, 0 files indexed\n" +
                             t + "/c: 8 directory file lines processed, 1 files indexed\n");
  EXPECT_EQ(written.err, "kolpent: " + t + "/a: cannot write DIRLIST in " + t + "/a: Is a directory\n" +
                             "kolpent: " + t + "/b: cannot create CATALOG: Is a directory (Too many files in line 2190)\n");
  EXPECT_TRUE(fs::is_directory(top / "a" / "DIRLIST"));
  EXPECT_TRUE(fs::is_directory(top / "b" / "CATALOG"));
  EXPECT_FALSE(fs::exists(top / "b" / "DIRLIST")) << "DIRLIST goes with the CATALOG it was made for";
  EXPECT_TRUE(fs::exists(top / "c" / "CATALOG"));
}

}  // namespace
}  // namespace kolp
