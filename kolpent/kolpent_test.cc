// kolpent as a whole: the DIRLIST it makes of real directories, and the built program's way
// of starting kolp and of refusing bad input.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "kolpent/listing.h"
#include "testing/fixtures.h"
#include "testing/kolpent_listings.h"
#include "testing/temp_directory.h"
#include "kolpent/kolpent_host.h"
#include "platform/linux/files/pending_listing.h"

namespace kolp {
namespace {

namespace fs = std::filesystem;


TEST(Kolpent, ListsAnEmptyDirectoryWithOnlyTheHeaderDotDirlistAndSummaryLines) {
  TempDirectory dir{"kolpent-run"};
  makeDirlist(dir.path());
  const auto lines = dirlistLines(dir.path());
  ASSERT_EQ(lines.size(), 8u);
  EXPECT_EQ(lines[0], "");
  EXPECT_EQ(lines[1], "");
  // The three are ".", ".." and DIRLIST itself, which is counted though the directory was empty.
  // Comparing just the first 18 columns leaves the rest of the line open.
  EXPECT_EQ(lines[2].substr(0, 18), "        3 File(s) ");
  // The listing shows the resolved path in DOS style: /tmp/x becomes C:\tmp\x.
  std::string shown = fs::canonical(dir.path()).string();
  std::replace(shown.begin(), shown.end(), '/', '\\');
  EXPECT_EQ(lines[3], " Directory of  C:" + shown);
  EXPECT_EQ(lines[4], " Volume in drive C has no label");
  EXPECT_EQ(lines[5].substr(0, 18), ".            <DIR>");
  EXPECT_EQ(lines[6].substr(0, 18), "..           <DIR>");
  // DIRLIST lists itself with size 0, not with the size it has once written.
  EXPECT_EQ(lines[7].substr(0, 21), "DIRLIST             0");
}

TEST(Kolpent, ListsADirectoryOfSubdirectoriesAsDirEntries) {
  TempDirectory dir{"kolpent-run"};
  fs::create_directory(dir.path() / "letters");
  fs::create_directory(dir.path() / "Old Reports");
  fs::create_directory(dir.path() / ".cache");
  makeDirlist(dir.path());
  const auto lines = dirlistLines(dir.path());
  const auto naming = namingLines(lines);
  // Three lines for DIRLIST, LETTERS and OLDREP~1: the hidden .cache gets none.
  ASSERT_EQ(naming.size(), 3u);
  EXPECT_EQ(naming[1].substr(0, 18), "LETTERS      <DIR>");
  // The space is dropped, the letters are raised, and the first six are kept before ~1: "Old
  // Reports" gives OLDREP~1. "letters" fits in eight and needs no number.
  EXPECT_EQ(naming[2].substr(0, 18), "OLDREP~1     <DIR>");
  // The three named lines plus "." and ".."; .cache is left out of the count as well.
  EXPECT_EQ(lines[2].substr(0, 18), "        5 File(s) ");
}

TEST(Kolpent, ListsLongCollidingAndLowerCaseNamesUnderDistinctDosNames) {
  TempDirectory dir{"kolpent-run"};
  // Thirteen files, of which .hidden is not listed; the DIRLIST being made takes its place in the
  // count, so thirteen lines are expected again. The three spellings of memo.txt differ only in
  // case, which takes a file system that tells them apart.
  const std::vector<std::string> hosts = {
      "memo.txt", "MEMO.TXT", "Memo.Txt", "Quarterly report.final.txt", "Quarterly report.draft.txt",
      "setup.bat", "NOTES.DAT", "tool.exe", "prog.c", "locked.doc", "dirlist", "catalog", ".hidden"};
  for (const auto& h : hosts) writeFile(dir.path() / h, h);
  // A file that may not be read must still get its line.
  fs::permissions(dir.path() / "locked.doc", fs::perms::none);
  makeDirlist(dir.path());

  std::vector<std::string> columns;
  for (const auto& line : namingLines(dirlistLines(dir.path()))) columns.push_back(line.substr(0, 12));
  // DIRLIST belongs to the listing itself, so the file "dirlist" has to give way and becomes
  // DIRLIS~1, while "catalog" keeps its plain name. Short stems are kept whole before the number,
  // as in MEMO~1; longer ones are cut to six characters, as in QUARTE~1. The extension is what
  // follows the last dot, so "final" and "draft" do not show.
  const std::vector<std::string> expected = {
      "CATALOG     ", "DIRLIST     ", "DIRLIS~1    ", "LOCKED   DOC", "MEMO     TXT", "MEMO~1   TXT",
      "MEMO~2   TXT", "NOTES    DAT", "PROG     C  ", "QUARTE~1 TXT", "QUARTE~2 TXT",
      "SETUP    BAT", "TOOL     EXE"};
  EXPECT_EQ(columns, expected);
}


// The example directory shows every kind of name; none of the program's own files is in it.
TEST(Kolpent, ListsTheExampleDirectoryWithItsAliases) {
  // Either file would add or change lines in the expected list, so the test stops here if one is
  // present.
  ASSERT_FALSE(fs::exists(fs::path(KOLPENT_EXAMPLES) / "DIRLIST"));
  ASSERT_FALSE(fs::exists(fs::path(KOLPENT_EXAMPLES) / "CATALOG"));
  std::vector<std::string> lines;
  // The listing is made in memory and no DIRLIST is written into the example directory. No earlier
  // aliases are passed in, so the numbers are given afresh.
  const std::string bytes = dirlistBytes(scanDirectory(KOLPENT_EXAMPLES));
  // Cuts the bytes at each CR LF; the loop ends when no further one is found, so whatever follows
  // the last line end is not taken as a line.
  for (std::size_t start = 0, end; (end = bytes.find("\r\n", start)) != std::string::npos; start = end + 2) {
    lines.push_back(bytes.substr(start, end - start));
  }
  std::vector<std::string> columns;
  for (const auto& line : namingLines(lines)) columns.push_back(line.substr(0, 12));
  // The order is that of the DOS names by character code: "~" comes after digits and letters,
  // which puts LETTER~1 after LETTER1 and MEMO~1 after MEMO0312.
  const std::vector<std::string> expected = {
      "ARCHIVE     ", "BELLTO~1 DOC", "BUDGET~1 NOT", "CALC     C  ", "COMITE   TXT", "DIRLIST     ",
      "FETE     PDF", "LETTER1  DOC", "LETTER~1 DOC", "LONGSUBJ DOC", "MEMO     TXT", "MEMO0312 TXT",
      "MEMO~1   TXT", "MILLTR~1 ODT", "MINUTES  WS ", "NOTES    DAT", "OUTLINE  WS ", "PROPOSAL DOC",
      "QUARTE~1 TXT", "README      ", "REPORT   TXT", "SALENOTE TXT", "SETUP    BAT",
      "TALLY    EXE", "TWOSUBJ  TXT", "VANQUOTE TXT"};
  EXPECT_EQ(columns, expected);
  // The first line is ARCHIVE, a subdirectory, so <DIR> stands where a file has its size.
  EXPECT_EQ(namingLines(lines)[0].substr(12, 6), " <DIR>");
}

// The built program, run through the shell with its error output caught in a file.
struct Outcome {
  // The exit status, or -1 if the shell did not exit normally.
  int status;
  std::string out;
  std::string err;
};

// The redirections are added at the end of the command, so in "cd X && kolpent" they apply to
// kolpent alone. Input from /dev/null and output to files mean that kolpent never has a terminal
// here. Both files lie in the work directory itself and are overwritten by the next run, which is
// why directories to be listed exactly are made below it. The paths are not quoted, so they must
// hold no spaces.
Outcome run(const TempDirectory& work, const std::string& command) {
  const fs::path out = work.path() / "out.txt";
  const fs::path err = work.path() / "err.txt";
  const int raw = std::system((command + " </dev/null >" + out.string() + " 2>" + err.string()).c_str());
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, readFile(out), readFile(err)};
}

TEST(Kolpent, RefusesMoreThanOneArgumentAndADirectoryThatDoesNotExist) {
  TempDirectory work{"kolpent-run"};
  const std::string usage =
      "usage: kolpent [--batch [--recursive]] [--] [DIRECTORY]\n       kolpent --help | --version\n";
  const Outcome two = run(work, std::string(KOLPENT_PROGRAM) + " a b");
  // Status 2 marks a wrong command line, followed by the usage text; a run that fails for another
  // reason ends with 1, as below.
  EXPECT_EQ(two.status, 2);
  EXPECT_EQ(two.err, "kolpent: one directory at most\n" + usage);

  const Outcome wrong = run(work, std::string(KOLPENT_PROGRAM) + " --colour .");
  EXPECT_EQ(wrong.status, 2);
  EXPECT_EQ(wrong.err, "kolpent: unknown option --colour\n" + usage);

  const Outcome help = run(work, std::string(KOLPENT_PROGRAM) + " --help");
  EXPECT_EQ(help.status, 0);
  // Help that was asked for goes to standard output, and only its beginning is compared, so more
  // text may follow the usage lines.
  EXPECT_EQ(help.out.substr(0, usage.size()), usage);
  EXPECT_EQ(help.err, "");
  const Outcome version = run(work, std::string(KOLPENT_PROGRAM) + " --version");
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.substr(0, 8), "kolpent ");

  const std::string missing = (work.path() / "gone").string();
  const Outcome gone = run(work, std::string(KOLPENT_PROGRAM) + " --batch " + missing);
  EXPECT_EQ(gone.status, 1);
  EXPECT_EQ(gone.err, "kolpent: " + missing + ": cannot read the directory " + missing +
                         ": No such file or directory\n")
      << "in batch mode every line names the directory given";
  EXPECT_FALSE(fs::exists(work.path() / "gone"));
  const Outcome goneTree = run(work, std::string(KOLPENT_PROGRAM) + " --batch -r " + missing);
  EXPECT_EQ(goneTree.status, 1);
  EXPECT_EQ(goneTree.err, gone.err) << "a tree whose top cannot be read";
  EXPECT_EQ(goneTree.out, "");

  // Each directory of a tree would ask the questions again: a tree is cataloged in batch mode.
  const Outcome treeAtTerminal = run(work, std::string(KOLPENT_PROGRAM) + " -r " + work.str());
  EXPECT_EQ(treeAtTerminal.status, 2);
  EXPECT_EQ(treeAtTerminal.err,
            "kolpent: --recursive goes with --batch: a tree is cataloged without a terminal\n" + usage);
  // The refusal comes before any work: the directory named has no listing.
  EXPECT_FALSE(fs::exists(work.path() / "DIRLIST"));

  // A name with a line end and an escape sequence in it: shown with "?" for each control
  // character, so the error stays one line and sends the terminal nothing.
  const Outcome odd = run(work, std::string(KOLPENT_PROGRAM) + " --batch \"$(printf 'gone\\n\\033[2J')\"");
  EXPECT_EQ(odd.status, 1);
  EXPECT_EQ(odd.err, "kolpent: gone??[2J: cannot read the directory gone??[2J: No such file or directory\n");
}

// A kolpent copied into its own directory, so the test decides what stands beside it.
struct Installed {
  // Must stay declared before bin and docs, whose initializers use its path; members are
  // initialized in the order of declaration.
  TempDirectory work{"kolpent-run"};
  fs::path bin = work.path() / "bin";
  fs::path docs = work.path() / "docs";
  Installed() {
    fs::create_directories(bin);
    fs::create_directories(docs);
    fs::copy_file(KOLPENT_PROGRAM, bin / "kolpent");
    // 17 characters, CR LF and Ctrl-Z: the 20 bytes that the listing must show for MEMO.TXT.
    writeFile(docs / "memo.txt", "Subject: the rent\r\n\x1a");
  }
  // A stand-in kolp there: it answers --version as kolp does and otherwise runs `body`.
  void putKolp(const fs::path& where, const std::string& body) const {
    writeFile(where / "kolp", "#!/bin/sh\nif [ \"$1\" = --version ]; then echo 'kolp 1.0.0'; exit 0; fi\n" + body);
    fs::permissions(where / "kolp", fs::perms::owner_all);
  }
};

TEST(Kolpent, ChangesNothingWhenKolpCannotBeFoundOrStarted) {
  Installed at;
  // The shell sets PATH for this one command. kolpent is started by its full path and so runs all
  // the same, but its search for kolp meets a directory that does not exist.
  const Outcome o = run(at.work, "PATH=" + at.work.str() + "/nowhere " + (at.bin / "kolpent").string() +
                                     " --batch " + at.docs.string());
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err, "kolpent: " + at.docs.string() + ": cannot find kolp beside kolpent or on the search path\n");
  EXPECT_FALSE(fs::exists(at.docs / "DIRLIST"));

  // Executable, but the system cannot run it: its interpreter is missing.
  writeFile(at.bin / "kolp", "#!/nonexistent/shell\n");
  fs::permissions(at.bin / "kolp", fs::perms::owner_all);
  // The system reports a missing interpreter with the same error as a missing program, so the
  // message names kolp although that file is there.
  const Outcome broken = run(at.work, (at.bin / "kolpent").string() + " --batch " + at.docs.string());
  EXPECT_EQ(broken.status, 1);
  EXPECT_EQ(broken.err, "kolpent: " + at.docs.string() + ": cannot start " + (at.bin / "kolp").string() +
                            ": No such file or directory\n");
  EXPECT_FALSE(fs::exists(at.docs / "DIRLIST"));

  // Runs, but is no kolp.
  writeFile(at.bin / "kolp", "#!/bin/sh\nexit 0\n");
  // Ending with status 0 is not enough: this one prints nothing when asked for its version, so it
  // is turned down before DIRLIST is written.
  const Outcome other = run(at.work, (at.bin / "kolpent").string() + " --batch " + at.docs.string());
  EXPECT_EQ(other.status, 1);
  EXPECT_EQ(other.err, "kolpent: " + at.docs.string() + ": cannot start " + (at.bin / "kolp").string() +
                           ": it does not answer --version as kolp does\n");
  EXPECT_FALSE(fs::exists(at.docs / "DIRLIST"));
}

TEST(Kolpent, WithoutATerminalAndWithoutBatchModeChangesNothing) {
  Installed at;
  // A working kolp stands ready, so the missing terminal is the one thing left to refuse. The
  // empty output below shows that its body did not run.
  at.putKolp(at.bin, "echo started\n");
  const Outcome o = run(at.work, (at.bin / "kolpent").string() + " " + at.docs.string());
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err, "kolpent: standard input and output must be a terminal (without one: kolpent --batch)\n");
  EXPECT_EQ(o.out, "");
  EXPECT_FALSE(fs::exists(at.docs / "DIRLIST"));
}

// What a stand-in kolp does with the new listing it is given: what kolp does after a complete
// pass, or what it does after one that ended early.
const std::string nameListing =
    "for a; do case $a in --listing=*) mv -- \"${a#--listing=}\" DIRLIST;; esac; done\n";
const std::string dropListing = "for a; do case $a in --listing=*) rm -- \"${a#--listing=}\";; esac; done\n";

std::vector<std::string> entriesOf(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(Kolpent, StartsTheKolpBesideItInTheListedDirectoryAndEndsWithItsStatus) {
  Installed at;
  // A stand-in kolp that shows where and how it was started, then puts the listing in place.
  at.putKolp(at.bin, "pwd -P\necho \"arguments: $*\"\necho \"pid: $$\"\nls -a | grep '^\\.DIRLIST' | wc -l\n" +
                         nameListing + "exit 7\n");
  const Outcome named = run(at.work, (at.bin / "kolpent").string() + " --batch " + at.docs.string());
  EXPECT_EQ(named.status, 7);
  // kolp is kolpent's own process, whose number the listing's name carries.
  const std::size_t pidAt = named.out.find("pid: ") + 5;
  // The number differs from run to run, so it is taken from the output, from after "pid: " to the
  // end of that line, and used to build the expected text.
  const std::string pid = named.out.substr(pidAt, named.out.find('\n', pidAt) - pidAt);
  EXPECT_EQ(named.out, fs::canonical(at.docs).string() + "\narguments: --batch --label=" + at.docs.string() +
                           " --listing=.DIRLIST." + pid + ".0\npid: " + pid + "\n1\n")
      << "the directory as given names it in kolp's lines, and the new listing stands beside it";
  EXPECT_EQ(named.err, "");
  const auto naming = namingLines(dirlistLines(at.docs));
  ASSERT_EQ(naming.size(), 2u);
  EXPECT_EQ(naming[1].substr(0, 21), "MEMO     TXT       20");

  // Removed so that its presence after the next run proves that this run made it.
  fs::remove(at.docs / "DIRLIST");
  const Outcome here = run(at.work, "cd " + at.docs.string() + " && " + (at.bin / "kolpent").string() + " --batch");
  EXPECT_EQ(here.status, 7);
  // Without a directory argument the current one is listed and no --label is passed on. The text
  // is cut before --listing, whose value changes with the process number.
  EXPECT_EQ(here.out.substr(0, here.out.find(" --listing=")), fs::canonical(at.docs).string() + "\narguments: --batch");
  EXPECT_TRUE(fs::exists(at.docs / "DIRLIST"));

  // A directory whose name begins with a dash, after --.
  const fs::path dashed = at.work.path() / "-letters";
  fs::create_directories(dashed);
  // The "--" ends the options; without it -letters would be read as one.
  const Outcome dash = run(at.work, "cd " + at.work.str() + " && " + (at.bin / "kolpent").string() + " --batch -- -letters");
  EXPECT_EQ(dash.status, 7);
  EXPECT_EQ(dash.out.substr(0, dash.out.find(" --listing=")),
            fs::canonical(dashed).string() + "\narguments: --batch --label=-letters");
  EXPECT_TRUE(fs::exists(dashed / "DIRLIST"));
  EXPECT_EQ(entriesOf(dashed), std::vector<std::string>{"DIRLIST"});

  // A kolp whose run ends early leaves the earlier DIRLIST.
  at.putKolp(at.bin, dropListing + "exit 143\n");
  const std::string earlier = readFile(at.docs / "DIRLIST");
  // With one more file a new listing would differ from the earlier one, so equal bytes below mean
  // that the earlier one was kept, not made again alike.
  writeFile(at.docs / "added.txt", "Subject: a new file\r\n");
  EXPECT_EQ(run(at.work, (at.bin / "kolpent").string() + " --batch " + at.docs.string()).status, 143);
  EXPECT_EQ(readFile(at.docs / "DIRLIST"), earlier);
  EXPECT_EQ(entriesOf(at.docs), (std::vector<std::string>{"DIRLIST", "added.txt", "memo.txt"}));
}

// A kolp that answers --version but is gone when it is to be started: the new listing goes.
TEST(Kolpent, RemovesTheNewListingWhenKolpCannotBeStartedAfterAll) {
  Installed at;
  // The script deletes itself during the --version check and still answers, since its shell
  // already has the file open. The second start, once the listing is written, then finds no file.
  writeFile(at.bin / "kolp", "#!/bin/sh\nrm -- \"$0\"\necho 'kolp 1.0.0'\n");
  fs::permissions(at.bin / "kolp", fs::perms::owner_all);
  writeFile(at.docs / "DIRLIST", "the earlier listing\r\n\x1a");
  const Outcome o = run(at.work, (at.bin / "kolpent").string() + " --batch " + at.docs.string());
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err, "kolpent: " + at.docs.string() + ": cannot start " + (at.bin / "kolp").string() +
                       ": No such file or directory\n");
  // The new listing had been written under its hidden name by then, so its absence here shows that
  // kolpent took it away; the earlier DIRLIST keeps its contents.
  EXPECT_EQ(entriesOf(at.docs), (std::vector<std::string>{"DIRLIST", "memo.txt"}));
  EXPECT_EQ(readFile(at.docs / "DIRLIST"), "the earlier listing\r\n\x1a");
}

TEST(Kolpent, StartsKolpFromTheSearchPathWhenNoneStandsBesideIt) {
  Installed at;
  const fs::path tools = at.work.path() / "tools";
  fs::create_directories(tools);
  at.putKolp(tools, "echo started\n");
  // No kolp is put into bin, so the search has to go on to PATH. The system directories come
  // before tools, so a kolp installed there would be taken first.
  const Outcome o = run(at.work, "PATH=/usr/bin:/bin:" + tools.string() + " " + (at.bin / "kolpent").string() +
                                     " --batch " + at.docs.string());
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.out, "started\n");
}

}  // namespace
}  // namespace kolp
