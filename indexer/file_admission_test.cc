#include "indexer/file_admission.h"

#include <gtest/gtest.h>

#include "testing/index_pass_harness.h"
#include "indexer/listing_reader.h"

namespace kolp {
namespace {

const std::string found = "Subject: found\r\n\x1a";

TEST(FileAdmission, PassesOverProgramAndDataFilesByTheirExtension) {
  const struct {
    std::string extension;
    bool admitted;
  } cases[] = {
      {"EXE", false}, {"COM", false}, {"DCT", false}, {"OVR", false}, {"DAT", false},
      {"DTA", false}, {"BAT", false}, {"DEF", false}, {"NDX", false}, {"BAS", false},
      {"C", false},   {"SAV", false}, {"exe", true},  {"c", true},    {"DOC", true},
      {"TXT", true},  {"BAK", true},  {"", true},     {"CC", true},   {"H", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.extension);
    IndexPassHarness h;
    std::string line = fileEntry("PROG", c.extension);
    h.disk.put("DIRLIST", line + "\r\n\x1a");
    h.disk.put(c.extension.empty() ? "PROG" : "PROG." + c.extension, found);
    runIndexPass(h.state, h.rt);
    // Every listed file is opened before its extension is looked at; one passed over by its
    // extension stays open until the next probe.
    EXPECT_TRUE(h.files.isOpen(documentFile));
    h.files.closeAll();
    std::string entry = line.substr(0, 8) + "." + line.substr(9, 3) + ":found\r\n";
    EXPECT_TRUE(h.catalogIs(pageHeader(1) + (c.admitted ? entry : "")));
  }
}

// The extension test is for what the extensions of its table name. The alias of a Linux name
// whose own extension is longer takes the first three letters of it, which must not pass a
// letter over as a program or data file; the line's long name tells its own extension. A
// listing without long names (made by hand, or by DOS) reads as it always has.
TEST(FileAdmission, NeverPassesOverAFileByAnExtensionLongerThanThree) {
  const struct {
    const char* alias;
    const char* extension;
    const char* longName;  // nullptr: the line gives none
    bool admitted;
  } cases[] = {
      {"HOLIDA~1", "DAT", "holiday.dates", true},  {"DRAFT~1", "COM", "draft.comments", true},
      {"REPLY~1", "SAV", "reply.saved", true},     {"LETTER~1", "BAT", "letters.batch", true},
      {"LOGIN~1", "DEF", "login.defs", true},      {"BASH~1", "BAS", "bash.bashrc", true},
      {"NOTES~1", "EXE", "notes.ex\xc3\xa9" "cut\xc3\xa9", true},
      {"MYPROG~1", "C", "my prog.c", false},       {"TOOLKI~1", "EXE", "tool kit.exe", false},
      {"OLDNOT~1", "DAT", "old notes.dat", false}, {"HOLIDA~1", "DAT", nullptr, false},
      {"LOGIN~1", "DEF", nullptr, false},
  };
  for (const auto& c : cases) {
    const std::string longName = c.longName ? c.longName : "";
    SCOPED_TRACE(std::string(c.alias) + " " + longName);
    IndexPassHarness h;
    std::string line = fileEntry(c.alias, c.extension);
    h.disk.put("DIRLIST", line + (c.longName ? " " + longName : "") + "\r\n\x1a");
    h.disk.put(c.longName ? longName : "holiday.dates", found);
    h.disk.put("login.defs", found);
    h.runPass();
    std::string entry = line.substr(0, 8) + "." + line.substr(9, 3) + ":found\r\n";
    EXPECT_TRUE(h.catalogIs(pageHeader(1) + (c.admitted ? entry : "")));
  }
}

TEST(FileAdmission, PassesOverNamesThatLeadToNoReadableFileWithoutAWord) {
  const struct {
    const char* what;
    std::string line;
    void (*prepare)(MemoryFiles&);
  } cases[] = {
      {"a file deleted since the listing was made", fileEntry("GONE", "TXT"), [](MemoryFiles&) {}},
      {"a subdirectory", "LETTERS      <DIR>      4-22-88  10:00a",
       [](MemoryFiles& disk) { disk.putDirectory("LETTERS"); }},
      {"a name holding a control character", fileEntry("NO\x01TES", "TXT"),
       [](MemoryFiles& disk) { disk.put("NO\x01TES.TXT", found); }},
      {"a file whose first block cannot be read", fileEntry("BROKEN", "TXT"),
       [](MemoryFiles& disk) {
         disk.put("BROKEN.TXT", found);
         disk.failRead("BROKEN.TXT", 0, FileFailure::mediaError);
       }},
      {"a drive that is not ready", fileEntry("LOCKED", "TXT"),
       [](MemoryFiles& disk) {
         disk.put("LOCKED.TXT", found);
         disk.failOpen("LOCKED.TXT", FileFailure::notReady);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    IndexPassHarness h;
    h.disk.put("DIRLIST", c.line + "\r\n" + fileEntry("GOOD", "TXT") + "\r\n\x1a");
    h.disk.put("GOOD.TXT", found);
    c.prepare(h.disk);
    runIndexPass(h.state, h.rt);
    EXPECT_FALSE(h.trap.armed());
    EXPECT_FALSE(h.trap.handling());
    EXPECT_TRUE(h.files.isOpen(documentFile));
    h.files.closeAll();
    EXPECT_TRUE(h.catalogIs(pageHeader(1) + "GOOD    .TXT:found\r\n"));
    EXPECT_EQ(h.state.linesProcessed, 2.0f);
    EXPECT_EQ(h.row(7), screenRow(28, "  1 Files Indexed"));
    for (int row : {1, 2, 4, 6, 8, 9, 24}) EXPECT_EQ(h.row(row), std::string(screenColumns, ' ')) << row;
  }
}

// A failed probe reaches the trap as a caught run-time error would: its code and the step of
// the probe are what the trap holds, and the trap is left disarmed and not handling.
TEST(FileAdmission, HandsTheCodeOfAFailedProbeToTheTrapWithTheProbesStep) {
  const struct {
    const char* name;
    int code;
  } cases[] = {
      {"GONE    .TXT", 53}, {"LETTERS .   ", 53}, {"NO\x01TES  .TXT", 52}, {"BROKEN  .TXT", 72},
      {"CATALOG .   ", 55},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    IndexPassHarness h;
    h.disk.putDirectory("LETTERS");
    h.disk.put("BROKEN.TXT", found);
    h.disk.failRead("BROKEN.TXT", 0, FileFailure::mediaError);
    h.disk.put("CATALOG", "..the catalog of an earlier run\r\n\x1a");  // the one being replaced
    h.files.openOutput(2, "CATALOG");
    h.rt.atStep(2250);
    EXPECT_FALSE(probeOpen(h.rt, {Text(c.name), ""}));
    EXPECT_EQ(h.trap.caughtError().code, c.code);
    EXPECT_EQ(h.trap.caughtStep(), 6190);
    EXPECT_FALSE(h.trap.armed());
    EXPECT_FALSE(h.trap.handling());
    EXPECT_FALSE(h.files.isOpen(documentFile));
    h.files.closeAll();
  }
}

TEST(FileAdmission, EndsThePassNormallyWhenTheLastEntryCannotBeOpened) {
  IndexPassHarness h;
  h.disk.put("DIRLIST", fileEntry("MISSING", "TXT") + "\r\n" + fileEntry("GOOD", "TXT") + "\r\n" +
                            fileEntry("MISSING", "DOC") + "\r\n\x1a");
  h.disk.put("GOOD.TXT", found);
  runIndexPass(h.state, h.rt);
  EXPECT_FALSE(h.files.isOpen(documentFile));
  // The trap is disarmed again: an error after the pass, such as a printer fault, ends the run.
  EXPECT_FALSE(h.trap.take(RunError{27}, 2410));
  h.files.closeAll();
  EXPECT_TRUE(h.catalogIs(pageHeader(1) + "GOOD    .TXT:found\r\n"));
}

TEST(FileAdmission, RaisesOnAnErrorMetWhileTheTrapIsHandlingAnother) {
  IndexPassHarness h;
  h.disk.put("DIRLIST", fileEntry("MISSING", "TXT") + "\r\n\x1a");
  h.trap.armTrap();
  ASSERT_TRUE(h.trap.take(RunError{5}, 7200));
  EXPECT_EQ(h.runPassToError(), std::make_pair(53, 6190));
}

TEST(FileAdmission, PassesOverACatalogThatListsItself) {
  IndexPassHarness h;
  h.disk.put("DIRLIST", fileEntry("CATALOG", "") + "\r\n" + fileEntry("GOOD", "TXT") + "\r\n" +
                            fileEntry("CATALOG", "") + "\r\n\x1a");
  h.disk.put("CATALOG", "Subject: an old catalog\r\n\x1a");
  h.disk.put("GOOD.TXT", found);
  h.runPass();
  // CATALOG is open for output as file 2; reading it as a document is refused and trapped.
  EXPECT_TRUE(h.catalogIs(pageHeader(1) + "GOOD    .TXT:found\r\n"));
  EXPECT_EQ(h.state.linesProcessed, 3.0f);
}

TEST(FileAdmission, SearchesAListingThatListsItselfLikeAnyDocument) {
  IndexPassHarness h;
  h.disk.put("DIRLIST",
             "\r\n"
             "..  listing of this directory\r\n" +
                 fileEntry("DIRLIST", "") + "\r\n" + fileEntry("GOOD", "TXT") + "\r\n\x1a");
  h.disk.put("GOOD.TXT", found);
  h.runPass();
  // Reading DIRLIST as file 1 does not move file 3 on: the listing goes on after it.
  EXPECT_TRUE(h.catalogIs(pageHeader(1) +
                          "DIRLIST .   :listing of this directory\r\n"
                          "GOOD    .TXT:found\r\n"));
  EXPECT_EQ(h.state.linesProcessed, 4.0f);
}

}  // namespace
}  // namespace kolp
