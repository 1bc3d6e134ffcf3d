/*
 * Exercises four jobs on real temporary directories: scanning one into entries, writing a new
 * DIRLIST, reading the earlier one for its aliases, and finding the kolp program. Writing takes
 * two steps whose order matters: writeNewDirlist stores the bytes under a hidden name and returns
 * that name, then a PendingListing built from it moves the file onto DIRLIST when takeName is
 * called. Between the two the old DIRLIST must still be whole, so several tests look at the disk
 * at both points. Failures come as KolpentFailure, whose text is compared word for word or by its
 * beginning.
 */
#include "kolpent/kolpent_host.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/linux/files/pending_listing.h"
#include "platform/linux/files/replacement_file.h"
#include "testing/temp_directory.h"

namespace kolp {
namespace {

namespace fs = std::filesystem;

// Lets a test look entries up without relying on the order of the scan. A name that came twice
// would overwrite its first entry, so duplicates do not show in the result.
std::map<std::string, HostEntry> byName(const ScannedDirectory& d) {
  std::map<std::string, HostEntry> out;
  for (std::size_t i = 0; i < d.entries.size(); ++i) out[d.entries[i].name] = d.entries[i];
  return out;
}

// A normal return gives "", so comparing the result with a message also proves that the call
// threw. An exception of another type passes through and fails the test.
std::string failureOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const KolpentFailure& failure) {
    return failure.message;
  }
  return "";
}

TEST(KolpentHost, ScansAnEmptyDirectory) {
  TempDirectory dir{"kolpent-test"};
  const ScannedDirectory scanned = scanDirectory(dir.str());
  EXPECT_TRUE(scanned.entries.empty());
  // The scan reports its path with symbolic links resolved, so the expected path is made canonical
  // too; the two could differ where the temporary directory is reached through a link.
  EXPECT_EQ(scanned.path, fs::canonical(dir.path()).string());
  EXPECT_GT(scanned.bytesFree, 0u);
}

TEST(KolpentHost, FindsEveryKindOfEntryWithItsSize) {
  TempDirectory dir{"kolpent-test"};
  // 13 characters, CR LF and the Ctrl-Z make the 16 bytes expected below: the size is that of the
  // whole file, not of the text before its end mark.
  writeFile(dir.path() / "memo.txt", "Subject: rent\r\n\x1a");
  writeFile(dir.path() / "MEMO.TXT", std::string(300, 'x'));
  writeFile(dir.path() / "Quarterly report.final.txt", "");
  writeFile(dir.path() / ".profile", "hidden");
  writeFile(dir.path() / "locked.doc", "no one may read this");
  // With no rights left the file can still be listed with its 20 bytes, because kind and size need
  // no opening of the file.
  fs::permissions(dir.path() / "locked.doc", fs::perms::none);
  fs::create_directory(dir.path() / "letters");
  // A link counts as what it leads to, hence a file of 300 bytes here. The next one leads nowhere
  // and must come out as other with size 0 instead of ending the scan.
  fs::create_symlink("MEMO.TXT", dir.path() / "link.txt");
  fs::create_symlink("nowhere", dir.path() / "dangling.txt");
  ASSERT_EQ(::mkfifo((dir.path() / "queue").c_str(), 0600), 0);

  const auto entries = byName(scanDirectory(dir.str()));
  using Kind = HostEntry::Kind;
  const std::map<std::string, std::pair<Kind, std::uint64_t>> expected = {
      {"memo.txt", {Kind::file, 16}},      {"MEMO.TXT", {Kind::file, 300}},
      {"Quarterly report.final.txt", {Kind::file, 0}},
      {".profile", {Kind::file, 6}},       {"locked.doc", {Kind::file, 20}},
      {"letters", {Kind::directory, 0}},   {"link.txt", {Kind::file, 300}},
      {"dangling.txt", {Kind::other, 0}},  {"queue", {Kind::other, 0}},
  };
  // Equal counts first, then a lookup of each expected name: together they show that nothing is
  // missing and nothing extra, such as "." or "..", is listed.
  ASSERT_EQ(entries.size(), expected.size());
  for (const auto& [name, kindAndSize] : expected) {
    ASSERT_EQ(entries.count(name), 1u) << name;
    EXPECT_EQ(entries.at(name).kind, kindAndSize.first) << name;
    EXPECT_EQ(entries.at(name).size, kindAndSize.second) << name;
  }
}

// The hidden DIRLIST a kolpent killed between the hidden name and the rename left goes on
// the way, and is not listed; one of a kolpent that runs, and any other hidden file, stay.
TEST(KolpentHost, RemovesTheListingAKilledKolpentLeftAndKeepsTheRest) {
  TempDirectory dir{"kolpent-test"};
  // The child ends at once and is waited for, which frees its process number. Without the wait it
  // would remain as a zombie and its number would still look like that of a live process.
  const pid_t ended = ::fork();
  // _exit skips the exit handlers and the output buffers that the child copied from the test
  // process.
  if (ended == 0) ::_exit(0);
  ::waitpid(ended, nullptr, 0);
  const std::string left = hiddenNameOf("DIRLIST", ended, 0);
  const std::string running = hiddenNameOf("DIRLIST", ::getpid(), 0);
  const std::string catalog = hiddenNameOf("CATALOG", ended, 0);  // kolp's to remove
  for (const std::string& name : {left, running, catalog, std::string(".profile")}) writeFile(dir / name, "x");
  // The scan itself deletes the stale file, so both its result and the disk are checked after this
  // one call.
  const auto entries = byName(scanDirectory(dir.str()));
  EXPECT_EQ(entries.count(left), 0u);
  EXPECT_FALSE(fs::exists(dir / left));
  for (const std::string& name : {running, catalog, std::string(".profile")}) {
    EXPECT_EQ(entries.count(name), 1u) << name;
    EXPECT_TRUE(fs::exists(dir / name)) << name;
  }
}

TEST(KolpentHost, TakesEachEntrysTimeOfLastChangeInLocalTime) {
  TempDirectory dir{"kolpent-test"};
  writeFile(dir.path() / "leap.txt", "x");
  std::tm local{};
  // tm_year counts from 1900 and tm_mon from 0, so month 1 is February; the entry's stamp counts
  // months from 1 and must show 2.
  local.tm_year = 2024 - 1900;
  local.tm_mon = 1;
  local.tm_mday = 29;
  local.tm_hour = 15;
  local.tm_min = 7;
  // A negative value lets mktime work out whether daylight saving time applies, so that hour 15
  // stays 15 in whatever zone the test runs.
  local.tm_isdst = -1;
  const timespec times[2] = {{std::mktime(&local), 0}, {std::mktime(&local), 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, (dir.path() / "leap.txt").c_str(), times, 0), 0);

  const HostEntry entry = byName(scanDirectory(dir.str())).at("leap.txt");
  EXPECT_EQ(entry.stamp.year, 2024);
  EXPECT_EQ(entry.stamp.month, 2);
  EXPECT_EQ(entry.stamp.day, 29);
  EXPECT_EQ(entry.stamp.hour, 15);
  EXPECT_EQ(entry.stamp.minute, 7);
}

TEST(KolpentHost, RefusesADirectoryThatDoesNotExistOrIsAFile) {
  TempDirectory dir{"kolpent-test"};
  writeFile(dir.path() / "plain", "x");
  const std::string missing = (dir.path() / "gone").string();
  // The text after the last colon is the system's own for the error, which tells a missing path
  // from one that is not a directory.
  EXPECT_EQ(failureOf([&] { scanDirectory(missing); }),
            "kolpent: cannot read the directory " + missing + ": No such file or directory");
  const std::string plain = (dir.path() / "plain").string();
  EXPECT_EQ(failureOf([&] { scanDirectory(plain); }),
            "kolpent: cannot read the directory " + plain + ": Not a directory");
}

// Includes hidden names, which the tests need to see leftovers. Sorting is needed because
// directory_iterator promises no order; a leading dot sorts before "D", so a hidden listing comes
// before DIRLIST.
std::vector<std::string> entriesOf(const TempDirectory& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir.path())) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// The new DIRLIST stands beside the old one under a hidden name of this process's, until kolp
// puts it in place.
TEST(KolpentHost, WritesTheNewDirlistBesideTheOldOneUnderAHiddenNameOfItsOwn) {
  TempDirectory dir{"kolpent-test"};
  // Longer than the new text, so bytes of the old listing would show at the end if the new one
  // were written over it without truncation.
  writeFile(dir.path() / "DIRLIST", "old listing that is longer than the new one\r\n");
  const std::string hidden = writeNewDirlist(dir.str(), "NEW      TXT\r\n\x1a");
  // rfind with position 0 can match only at the start, so this tests for a prefix. What follows
  // the process number is left open.
  EXPECT_EQ(hidden.rfind(".DIRLIST." + std::to_string(::getpid()) + ".", 0), 0u) << hidden;
  EXPECT_TRUE(PendingListing::isItsName(hidden));
  EXPECT_EQ(entriesOf(dir), (std::vector<std::string>{hidden, "DIRLIST"}));
  EXPECT_EQ(readFile(dir.path() / hidden), "NEW      TXT\r\n\x1a");
  EXPECT_EQ(readFile(dir.path() / "DIRLIST"), "old listing that is longer than the new one\r\n");

  PendingListing listing(dir.str(), hidden);
  ASSERT_EQ(listing.takeName(), 0);
  // A single name remains: the hidden file was moved, not copied.
  EXPECT_EQ(entriesOf(dir), std::vector<std::string>{"DIRLIST"});
  EXPECT_EQ(readFile(dir.path() / "DIRLIST"), "NEW      TXT\r\n\x1a");
}

// A listing made private stays private, with its group, when it is made again.
TEST(KolpentHost, NewDirlistKeepsTheRightsAndTheGroupOfTheOneItReplaces) {
  // Two modes, so that a new file made with one fixed private mode could not pass for one that
  // took over the old rights.
  for (mode_t mode : {0600, 0640}) {
    TempDirectory dir{"kolpent-test"};
    writeFile(dir.path() / "DIRLIST", "old\r\n");
    // Root may give it any group; another user keeps a group of their own.
    const gid_t group = ::geteuid() == 0 ? 65534 : ::getegid();
    // An owner of -1 leaves the owner as it is and changes just the group.
    ASSERT_EQ(::chown((dir.path() / "DIRLIST").c_str(), static_cast<uid_t>(-1), group), 0);
    ASSERT_EQ(::chmod((dir.path() / "DIRLIST").c_str(), mode), 0);
    PendingListing listing(dir.str(), writeNewDirlist(dir.str(), "NEW      TXT\r\n\x1a"));
    ASSERT_EQ(listing.takeName(), 0);
    struct stat info {};
    ASSERT_EQ(::stat((dir.path() / "DIRLIST").c_str(), &info), 0);
    // The mask drops the file type bits, which st_mode carries beside the rights.
    EXPECT_EQ(info.st_mode & 07777, mode);
    EXPECT_EQ(info.st_gid, group);
    EXPECT_EQ(readFile(dir.path() / "DIRLIST"), "NEW      TXT\r\n\x1a");
  }
}

TEST(KolpentHost, ReplacesASymbolicLinkPlantedAsDirlistInsteadOfWritingThroughIt) {
  TempDirectory dir{"kolpent-test"};
  TempDirectory elsewhere{"kolpent-test"};
  writeFile(elsewhere.path() / "precious", "keep me");
  fs::create_symlink(elsewhere.path() / "precious", dir.path() / "DIRLIST");
  PendingListing listing(dir.str(), writeNewDirlist(dir.str(), "\r\n\x1a"));
  // Checked before and after takeName, since either step could reach the target through the link:
  // the writing by opening DIRLIST, the move by following it.
  EXPECT_EQ(readFile(elsewhere.path() / "precious"), "keep me");
  ASSERT_EQ(listing.takeName(), 0);
  EXPECT_FALSE(fs::is_symlink(dir.path() / "DIRLIST"));
  EXPECT_EQ(readFile(dir.path() / "DIRLIST"), "\r\n\x1a");
  EXPECT_EQ(readFile(elsewhere.path() / "precious"), "keep me");
}

TEST(KolpentHost, ReportsADirlistThatCannotBeWrittenAndCleansUp) {
  TempDirectory dir{"kolpent-test"};
  // A directory in the place of DIRLIST cannot be replaced by a file. The one inside it shows that
  // nothing was cleared away to make room.
  fs::create_directories(dir.path() / "DIRLIST" / "inside");
  const std::string message = failureOf([&] { writeNewDirlist(dir.str(), "x"); });
  EXPECT_EQ(message.rfind("kolpent: cannot write DIRLIST in " + dir.str() + ": ", 0), 0u) << message;
  EXPECT_TRUE(fs::is_directory(dir.path() / "DIRLIST" / "inside"));
  // No hidden file is left behind by the failed attempt.
  EXPECT_EQ(entriesOf(dir), std::vector<std::string>{"DIRLIST"});

  const std::string missing = (dir.path() / "gone").string();
  EXPECT_EQ(failureOf([&] { writeNewDirlist(missing, "x"); }),
            "kolpent: cannot write DIRLIST in " + missing + ": No such file or directory");
}

// 61 bytes with its line end, a length the limits below depend on. The alias fills the first 12
// columns and the long name ends the line.
const std::string aliasLine = "REPORT~1 TXT     1024   4-22-88  10:00a report number 0.txt\r\n";

// The alias the earlier listing gave "report number 0.txt", "" for none.
std::string earlierAliasOfReport(const EarlierListing& earlier) {
  const std::vector<std::string_view> names = {"report number 0.txt"};
  const DosColumns alias = earlier.aliases.aliasesOf(names).front();
  return alias == noDosColumns ? "" : dosNameIn(alias).text();
}

// The DIRLIST being replaced is read only as a regular file, and no more of it than a listing
// of the directory can hold; whatever it is, the listing goes on, saying what was not kept.
TEST(KolpentHost, ReadsTheEarlierDirlistOnlyAsFarAsAListingOfTheDirectoryReaches) {
  {
    TempDirectory dir{"kolpent-test"};
    const EarlierListing none = readEarlierListing(dir.str(), 1000);
    EXPECT_TRUE(none.aliases.empty());
    EXPECT_EQ(none.note, std::nullopt) << "no DIRLIST yet";

    writeFile(dir.path() / "DIRLIST", " Volume in drive C has no label\r\n" + aliasLine + "\x1a");
    const EarlierListing read = readEarlierListing(dir.str(), 1000);
    EXPECT_EQ(earlierAliasOfReport(read), "REPORT~1.TXT");
    EXPECT_EQ(read.note, std::nullopt);

    // Cut at the limit: what stands before it is kept, and the note says the rest is not.
    const std::string filler = std::string(200, 'x') + "\r\n";
    // 61 + 202 + 202 = 465 bytes, so a limit of 300 falls inside the second filler line, well
    // after the alias line.
    writeFile(dir.path() / "DIRLIST", aliasLine + filler + filler);
    const EarlierListing cut = readEarlierListing(dir.str(), 300);
    EXPECT_EQ(earlierAliasOfReport(cut), "REPORT~1.TXT");
    EXPECT_EQ(cut.note, "the earlier DIRLIST in " + dir.str() +
                            " is longer than a listing of it can be: the names it lists after its first 300 "
                            "bytes get new aliases");
    // Now the alias line begins at byte 404, beyond the limit, and its alias is not found.
    writeFile(dir.path() / "DIRLIST", filler + filler + aliasLine);
    EXPECT_EQ(earlierAliasOfReport(readEarlierListing(dir.str(), 300)), "");
  }
  struct Case {
    const char* what;
    std::function<void(const TempDirectory&)> make;
    std::optional<std::string> note;  // after the directory's name
  };
  // The pipe has no writer, so opening it in the ordinary blocking way would hang the test.
  const Case cases[] = {
      {"a symbolic link",
       [](const TempDirectory& d) {
         writeFile(d.path() / "listing", aliasLine);
         fs::create_symlink("listing", d.path() / "DIRLIST");
       },
       ": it is a symbolic link; its names get new aliases"},
      {"a pipe, which is not waited for",
       [](const TempDirectory& d) { ASSERT_EQ(::mkfifo((d.path() / "DIRLIST").c_str(), 0600), 0); },
       " is not a regular file; its names get new aliases"},
      {"a directory, which cannot be replaced and says so then",
       [](const TempDirectory& d) { fs::create_directory(d.path() / "DIRLIST"); }, std::nullopt},
  };
  for (const Case& c : cases) {
    TempDirectory dir{"kolpent-test"};
    c.make(dir);
    const EarlierListing earlier = readEarlierListing(dir.str(), 1000);
    EXPECT_TRUE(earlier.aliases.empty()) << c.what;
    // Stays empty for the directory case, where no note is expected.
    std::optional<std::string> expected;
    if (c.note) {
      // The first character of the note picks the sentence it completes: a colon follows "cannot
      // read ... in DIR", anything else carries on from "the earlier DIRLIST in DIR".
      expected = (c.note->front() == ':' ? "cannot read the earlier DIRLIST in " : "the earlier DIRLIST in ") +
                 dir.str() + *c.note;
    }
    EXPECT_EQ(earlier.note, expected) << c.what;
  }
  // For 1000 entries that is 16777216 + 256512 = 17033728 bytes; the limit grows by 256 with each
  // further entry.
  EXPECT_EQ(earlierListingLimit(1000), (16u << 20) + 256u * 1002);
}

void putProgram(const fs::path& path) {
  writeFile(path, "#!/bin/sh\nexit 0\n");
  fs::permissions(path, fs::perms::owner_all);
}

TEST(KolpentHost, LooksForKolpBesideKolpentFirstThenOnTheSearchPath) {
  TempDirectory beside, first, second, empty;
  putProgram(beside.path() / "kolp");
  putProgram(second.path() / "kolp");
  fs::create_directory(first.path() / "kolp");  // a directory of that name is no program
  // The search meets a directory without kolp, then one where kolp is a directory, and must go on
  // past both to the third.
  const std::string path = empty.str() + ":" + first.str() + ":" + second.str();
  const std::string found = fs::canonical(second.path() / "kolp").string();

  EXPECT_EQ(locateKolp(beside.str(), path), fs::canonical(beside.path() / "kolp").string());
  EXPECT_EQ(locateKolp(empty.str(), path), found);
  EXPECT_EQ(locateKolp(empty.str(), empty.str()), std::nullopt);
  // No search path at all is a separate input from a path that leads to no kolp; both give no
  // result.
  EXPECT_EQ(locateKolp(empty.str(), std::nullopt), std::nullopt);

  writeFile(beside.path() / "kolp", "not executable");
  // Without the execute right the file beside kolpent no longer counts, and the search falls back
  // to the path.
  fs::permissions(beside.path() / "kolp", fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(locateKolp(beside.str(), path), found);
}

}  // namespace
}  // namespace kolp
