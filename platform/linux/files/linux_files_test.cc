#include "platform/linux/files/linux_files.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "testing/column_name.h"
#include "testing/memory_files.h"
#include "testing/file_size_limit.h"
#include "testing/process_entries.h"
#include "testing/temp_directory.h"
#include "platform/host_names.h"
#include "platform/linux/files/open_files.h"
#include "testing/raised_code.h"
#include "base/file_chunk.h"
#include "base/run_error.h"

namespace kolp {
namespace {

namespace fs = std::filesystem;

ShortFileName named(const char* text) { return dosName(text); }

// Every block of a file opened for reading, glued together; also checks the block sizes.
std::string readAllBlocks(HostFile& file) {
  std::string bytes;
  for (;;) {
    Block block{};
    int got = -1;
    EXPECT_EQ(file.readBlocks(block, got), FileFailure::none);
    if (got <= 0) break;
    bytes.append(block.begin(), block.begin() + got);
    if (bytes.size() > (1U << 20)) {
      ADD_FAILURE() << "the file goes on and on";
      break;
    }
    if (got < blockSize) {
      EXPECT_EQ(file.readBlocks(block, got), FileFailure::none);
      EXPECT_EQ(got, 0);  // nothing after the short last part
      break;
    }
  }
  return bytes;
}

FileFailure tryReading(LinuxFiles& files, const ShortFileName& name) {
  std::unique_ptr<HostFile> file;
  return files.openForReading(name, file);
}

TEST(LinuxFiles, HandsOutTheFileIn128ByteBlocks) {
  TempDirectory dir{"kolp-files"};
  std::string bytes;
  for (int i = 0; i < 5000; ++i) bytes += static_cast<char>(i * 7 % 256);  // past one read-ahead
  writeFile(dir / "BIG.DOC", bytes);
  writeFile(dir / "SMALL", "ABC");
  LinuxFiles files(dir.path());
  for (const auto& [name, expected] : {std::pair<const char*, std::string>{"BIG.DOC", bytes},
                                       std::pair<const char*, std::string>{"SMALL", "ABC"}}) {
    std::unique_ptr<HostFile> file;
    ASSERT_EQ(files.openForReading(named(name), file), FileFailure::none) << name;
    EXPECT_EQ(readAllBlocks(*file), expected) << name;
  }
}

// Many blocks a read: what is left of the 4 KiB read-ahead, as far as the room takes it, in
// whole blocks up to the short last part of the file, then nothing.
TEST(LinuxFiles, HandsOutManyBlocksAtOnce) {
  TempDirectory dir{"kolp-files"};
  std::string bytes;
  for (int i = 0; i < 9000; ++i) bytes += static_cast<char>(i * 7 % 256);  // past two read-aheads
  writeFile(dir / "BIG.DOC", bytes);
  LinuxFiles files(dir.path());
  for (std::size_t room : {4096U, 384U}) {
    SCOPED_TRACE(room);
    std::unique_ptr<HostFile> file;
    ASSERT_EQ(files.openForReading(named("BIG.DOC"), file), FileFailure::none);
    std::vector<std::uint8_t> blocks(room);
    std::string read;
    std::vector<int> counts;
    for (int got = -1; got != 0 && counts.size() < 100;) {
      ASSERT_EQ(file->readBlocks(blocks, got), FileFailure::none);
      counts.push_back(got);
      read.append(blocks.begin(), blocks.begin() + got);
    }
    EXPECT_EQ(read, bytes);
    for (std::size_t i = 0; i + 2 < counts.size(); ++i) {
      EXPECT_GT(counts[i], 0);
      EXPECT_EQ(counts[i] % blockSize, 0) << i;
    }
    if (room == 4096) {
      EXPECT_EQ(counts, (std::vector<int>{4096, 4096, 808, 0}));
    }
  }
}

// A read of a whole chunk takes the chunk in the file's own room, the file reading its next
// chunk into the room it took in exchange; once part of a chunk has been read, the rest is
// copied. A failure of the first read, held for the first block, is given without a room
// changing hands.
TEST(LinuxFiles, HandsEachChunkOverInItsRoomAndReadsOnIntoTheRoomItTakes) {
  TempDirectory dir{"kolp-files"};
  std::string bytes;
  for (int i = 0; i < 9000; ++i) bytes += static_cast<char>(i * 7 % 256);
  LinuxFiles files(dir.path());
  for (std::size_t size : {100U, 4096U, 9000U}) {
    SCOPED_TRACE(size);
    writeFile(dir / "DOC.TXT", bytes.substr(0, size));
    std::unique_ptr<HostFile> file;
    ASSERT_EQ(files.openForReading(named("DOC.TXT"), file), FileFailure::none);
    std::unique_ptr<ChunkRoom> room = newChunkRoom();
    std::vector<const ChunkRoom*> rooms{room.get()};
    std::string read;
    std::vector<int> counts;
    for (int got = -1; got != 0 && counts.size() < 10;) {
      ASSERT_EQ(file->readChunk(room, got), FileFailure::none);
      counts.push_back(got);
      rooms.push_back(room.get());
      read.append(room->begin(), room->begin() + got);
    }
    EXPECT_EQ(read, bytes.substr(0, size));
    const std::vector<std::vector<int>> countsOf = {{100, 0}, {4096, 0}, {4096, 4096, 808, 0}};
    EXPECT_EQ(counts, countsOf[size == 100 ? 0 : size == 4096 ? 1 : 2]);
    EXPECT_NE(rooms[1], rooms[0]) << "the first chunk in the file's room";
    EXPECT_EQ(rooms[2], rooms[0]) << "the next read into the room the file took";
  }

  writeFile(dir / "DOC.TXT", bytes);
  std::unique_ptr<HostFile> file;
  ASSERT_EQ(files.openForReading(named("DOC.TXT"), file), FileFailure::none);
  Block block{};
  int got = 0;
  ASSERT_EQ(file->readBlocks(block, got), FileFailure::none);
  std::unique_ptr<ChunkRoom> room = newChunkRoom();
  const ChunkRoom* mine = room.get();
  ASSERT_EQ(file->readChunk(room, got), FileFailure::none);
  EXPECT_EQ(room.get(), mine) << "the rest of a chunk begun is copied";
  EXPECT_EQ(std::string(room->begin(), room->begin() + got), bytes.substr(blockSize, fileChunkBytes - blockSize));

  const int fd = ::open((dir / "DOC.TXT").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  LinuxReadFile failed(fd, std::nullopt, "DOC.TXT");
  ASSERT_EQ(failed.readFirstChunk(std::nullopt), 0);
  failed.holdFailure(FileFailure::mediaError);
  EXPECT_EQ(failed.readChunk(room, got), FileFailure::mediaError);
  EXPECT_EQ(room.get(), mine);
}

// A document made ready ahead of the pass lies whole in its first chunk when the chunk holds
// as many bytes as its status gave it: nothing more is read of it. Its descriptor, kept for a
// reader process, may go; once it has, a document a byte longer gives its first chunk, and a
// read past it fails with words that say why.
TEST(LinuxFiles, ADocumentMadeReadyLiesWholeInItsChunkWhenItsLengthSaysSo) {
  TempDirectory dir{"kolp-files"};
  LinuxFiles files(dir.path());
  for (std::size_t size : {100U, 4096U, 4097U}) {
    SCOPED_TRACE(size);
    std::string bytes(size, 'w');
    writeFile(dir / "DOC.TXT", bytes);
    std::optional<StartedOpen> started = files.startOpen(named("DOC.TXT"));
    ASSERT_TRUE(started.has_value());
    std::optional<ReadyDocument> ready = files.finishOpen(std::move(*started));
    ASSERT_TRUE(ready.has_value());
    EXPECT_EQ(ready->whole, size <= fileChunkBytes);
    ASSERT_GE(ready->descriptor, 0) << "kept for a reader process";
    const int descriptorsMade = processEntries("fd");
    files.letDescriptorGo(*ready);
    EXPECT_EQ(ready->descriptor, -1);
    EXPECT_EQ(processEntries("fd"), descriptorsMade - 1);
    if (ready->whole) {
      EXPECT_EQ(readAllBlocks(*ready->file), bytes);
      continue;
    }
    std::vector<std::uint8_t> room(fileChunkBytes);
    int got = 0;
    ASSERT_EQ(ready->file->readBlocks(room, got), FileFailure::none);
    EXPECT_EQ(got, static_cast<int>(fileChunkBytes));
    EXPECT_EQ(ready->file->readBlocks(room, got), FileFailure::mediaError);
    EXPECT_NE(ready->file->failureReason().find("DOC.TXT"), std::string::npos) << ready->file->failureReason();
  }
}

// A document read whole whose descriptor has gone may have lost its inode to a file made
// since: removed after a worker read it, its number taken by the new report. It is not the
// report then, though their identities are one; a file that still holds its descriptor is the
// file of its identity, and a let-go one is still the listing that lay there all along.
TEST(LinuxFiles, AFileThatLetItsDescriptorGoIsNeverAFileMadeSince) {
  struct stat made {};
  made.st_dev = 7;
  made.st_ino = 42;
  LinuxWriteFile report(::open("/dev/null", O_WRONLY | O_CLOEXEC), made, "CATALOG", ReplacementFile(), nullptr);
  LinuxReadFile held(::open("/dev/null", O_RDONLY | O_CLOEXEC), FileIdentity{7, 42}, "MEMO.TXT");
  LinuxReadFile letGo(-1, FileIdentity{7, 42}, "GONE.TXT");
  EXPECT_TRUE(held.sameFileAs(report));
  EXPECT_FALSE(letGo.sameFileAs(report));
  LinuxReadFile listing(::open("/dev/null", O_RDONLY | O_CLOEXEC), FileIdentity{7, 43}, "DIRLIST");
  LinuxReadFile listingLetGo(-1, FileIdentity{7, 43}, "DIRLIST");
  EXPECT_TRUE(listingLetGo.sameFileAs(listing));
}

TEST(LinuxFiles, MatchesNamesExactlyFirstThenWithoutRegardToCase) {
  TempDirectory dir{"kolp-files"};
  writeFile(dir / "readme.txt", "small");
  writeFile(dir / "README.TXT", "capitals");
  writeFile(dir / "Notes", "mixed");
  LinuxFiles files(dir.path());
  struct Case {
    const char* name;
    const char* bytes;
  };
  for (const Case& c : {Case{"README.TXT", "capitals"}, Case{"readme.txt", "small"},
                        Case{"NOTES", "mixed"}, Case{"b:notes", "mixed"}}) {
    std::unique_ptr<HostFile> file;
    ASSERT_EQ(files.openForReading(named(c.name), file), FileFailure::none) << c.name;
    EXPECT_EQ(readAllBlocks(*file), c.bytes) << c.name;
  }
  EXPECT_EQ(tryReading(files, named("MISSING")), FileFailure::notFound);
}

TEST(LinuxFiles, ScansTheDirectoryOnceForAllNamesThatAreNotExact) {
  TempDirectory dir{"kolp-files"};
  for (int i = 0; i < 50; ++i) writeFile(dir / ("doc" + std::to_string(i) + ".txt"), "x");
  writeFile(dir / "EXACT", "x");
  LinuxFiles files(dir.path());
  EXPECT_EQ(tryReading(files, named("EXACT")), FileFailure::none);
  EXPECT_EQ(files.directoryScans(), 0);
  for (int i = 0; i < 50; ++i) {
    std::string name = "DOC" + std::to_string(i) + ".TXT";
    EXPECT_EQ(tryReading(files, named(name.c_str())), FileFailure::none) << name;
  }
  EXPECT_EQ(tryReading(files, named("NONE.TXT")), FileFailure::notFound);
  EXPECT_EQ(files.directoryScans(), 1);
  // A file that comes after the scan is still found under its own name.
  writeFile(dir / "LATE.TXT", "x");
  EXPECT_EQ(tryReading(files, named("LATE.TXT")), FileFailure::none);
  EXPECT_EQ(tryReading(files, named("doc7.txt")), FileFailure::none);
  // A file the program creates is known without another scan.
  std::unique_ptr<HostFile> created;
  ASSERT_EQ(files.createForWriting(named("catalog"), created), FileFailure::none);
  ASSERT_EQ(created->keepUnderName(), FileFailure::none);
  EXPECT_EQ(tryReading(files, named("CATALOG")), FileFailure::none);
  EXPECT_EQ(files.directoryScans(), 1);
}

// The directory opens the entry that the name rule picks from a plain list of its entries:
// among spellings in other letter case the first in byte order, and for an alias the long
// name it stands for.
TEST(LinuxFiles, OpensTheEntryTheNameRuleGivesAmongSpellingsAndAliases) {
  struct Case {
    const char* asked;
    std::vector<std::string> entries;
    const char* opened;
  };
  const Case cases[] = {
      {"MEMO.TXT", {"memo.txt", "Memo.txt"}, "Memo.txt"},
      {"MEMO.TXT", {"mEMO.txt", "Memo.txt", "memo.txt"}, "Memo.txt"},
      {"memo.TXT", {"memo.txt", "Memo.txt", "MEMO.TXT"}, "MEMO.TXT"},
      {"Memo.Txt", {"memo.txt"}, "memo.txt"},
      {"Memo.Txt", {"MEMO.TXT", "memo.txt"}, "MEMO.TXT"},
      {"Memo.Txt", {"Memo.Txt", "MEMO.TXT"}, "Memo.Txt"},
      {"NOTE~1.TXT", {"note.txt", "Note.txt"}, "note.txt"},
      {"LETTER~1.DOC", {"letter to garden club.doc"}, "letter to garden club.doc"},
      {"NOTE~1.TXT", {"NOTE.TXT", "note.txt"}, "note.txt"},
      {"NOTE.TXT", {"NOTE.TXT", "note.txt"}, "NOTE.TXT"},
      {"NOTE~2.TXT", {"note.txt", "Note.txt", "NOTE.TXT"}, "note.txt"},
      {"QUARTE~2.TXT", {"Quarterly report.txt", "quarterly summary.txt", "QUARTE~1.TXT"},
       "Quarterly report.txt"},
      {"QUARTE~3.TXT", {"Quarterly report.txt", "quarterly summary.txt", "QUARTE~1.TXT"},
       "quarterly summary.txt"},
  };
  for (const Case& c : cases) {
    TempDirectory dir{"kolp-files"};
    for (const std::string& entry : c.entries) writeFile(dir / entry, entry);
    ASSERT_EQ(findHostEntry(named(c.asked), c.entries), std::optional<std::string>(c.opened))
        << c.asked;
    LinuxFiles files(dir.path());
    std::unique_ptr<HostFile> file;
    ASSERT_EQ(files.openForReading(named(c.asked), file), FileFailure::none) << c.asked;
    EXPECT_EQ(readAllBlocks(*file), c.opened) << c.asked;
  }
}

// A listing line that gives the host's own name beside the alias opens that entry and no
// other: not the entry the alias would lead to now, and nothing once the entry is gone.
TEST(LinuxFiles, OpensOnlyTheHostEntryANameCarries) {
  struct Case {
    const char* asked;
    const char* entry;  // the host's own name the listing gives
    std::vector<std::string> entries;
    const char* opened;  // nullptr: not found
  };
  const Case cases[] = {
      {"MEMO~2.TXT", "Memo.txt", {"MEMO.TXT", "MeMo.TxT", "Memo.txt", "memo.txt", "MeMO.txt"}, "Memo.txt"},
      {"MEMO.TXT", "memo.txt", {"MEMO.TXT", "memo.txt"}, "memo.txt"},
      {"MEMO~1.TXT", "Memo.txt", {"MEMO.TXT", "memo.txt"}, nullptr},
      {"MEMO.TXT", "MEMO.txt", {"MEMO.TXT"}, nullptr},
      {"PASSWD", "../passwd", {"PASSWD"}, nullptr},
  };
  for (const Case& c : cases) {
    TempDirectory dir{"kolp-files"};
    for (const std::string& entry : c.entries) writeFile(dir / entry, entry);
    ShortFileName name = named(c.asked);
    name.hostEntry = c.entry;
    std::optional<std::string> wanted;
    if (c.opened != nullptr) wanted = c.opened;
    EXPECT_EQ(findHostEntry(name, c.entries), wanted) << c.asked << " " << c.entry;
    LinuxFiles files(dir.path());
    std::unique_ptr<HostFile> file;
    FileFailure failure = files.openForReading(name, file);
    if (c.opened == nullptr) {
      EXPECT_EQ(failure, FileFailure::notFound) << c.asked << " " << c.entry;
      continue;
    }
    ASSERT_EQ(failure, FileFailure::none) << c.asked << " " << c.entry;
    EXPECT_EQ(readAllBlocks(*file), c.opened) << c.asked;
  }
}

// A device node only root can make; it is never read past one chunk, so a node that gives
// endless bytes cannot keep a pass reading.
TEST(LinuxFiles, ReadsADeviceNodeNoFurtherThanOneChunk) {
  TempDirectory dir{"kolp-files"};
  if (::mknod((dir / "ZEROS").c_str(), S_IFCHR | 0600, makedev(1, 5)) != 0 ||
      ::mknod((dir / "NOTHING").c_str(), S_IFCHR | 0600, makedev(1, 3)) != 0) {
    GTEST_SKIP() << "device nodes cannot be made here";
  }
  LinuxFiles files(dir.path());
  struct Case {
    const char* name;
    std::size_t bytes;
  };
  for (const Case& c : {Case{"ZEROS", 4096}, Case{"NOTHING", 0}}) {
    std::unique_ptr<HostFile> file;
    ASSERT_EQ(files.openForReading(named(c.name), file), FileFailure::none) << c.name;
    EXPECT_EQ(readAllBlocks(*file), std::string(c.bytes, '\0')) << c.name;
  }
}

TEST(LinuxFiles, OpensNothingButRegularFilesOfTheDirectoryItself) {
  TempDirectory dir{"kolp-files"};
  TempDirectory elsewhere{"kolp-files"};
  writeFile(elsewhere / "SECRET", "not for the catalog");
  fs::create_directory(dir / "SUB");
  writeFile(dir / "SUB/FILE", "inside a subdirectory");
  ASSERT_EQ(::mkfifo((dir / "PIPE").c_str(), 0600), 0);
  fs::create_symlink(elsewhere / "SECRET", dir / "OUTSIDE");
  fs::create_symlink("../" + fs::path(elsewhere.path()).filename().string() + "/SECRET",
                     dir / "UPWARD");
  fs::create_symlink("/dev/null", dir / "DEVICE");
  fs::create_symlink("MISSING", dir / "DANGLING");
  LinuxFiles files(dir.path());
  // The pipe must not hang the open: it is turned away without being opened. A "/" in the
  // columns, which the parser lets through, must not lead the host out of the directory.
  for (const ShortFileName& name :
       {named("SUB"), named("PIPE"), named("OUTSIDE"), named("UPWARD"), named("DEVICE"),
        named("DANGLING"), named(""), nameInColumns("SUB/FILE   ")}) {
    EXPECT_EQ(tryReading(files, name), FileFailure::notFound) << hostName(name);
  }
  ShortFileName device = named("LPT1:");
  EXPECT_EQ(tryReading(files, device), FileFailure::notFound);
}

TEST(LinuxFiles, FollowsALinkThatStaysInsideTheDirectory) {
  TempDirectory dir{"kolp-files"};
  writeFile(dir / "TARGET.TXT", "..linked\r\n");
  fs::create_symlink("TARGET.TXT", dir / "LINK.TXT");
  LinuxFiles files(dir.path());
  std::unique_ptr<HostFile> file;
  ASSERT_EQ(files.openForReading(named("LINK.TXT"), file), FileFailure::none);
  EXPECT_EQ(readAllBlocks(*file), "..linked\r\n");
}

TEST(LinuxFiles, CreatesOnlyInTheDirectoryItself) {
  TempDirectory dir{"kolp-files"};
  fs::create_directory(dir / "SUB");
  LinuxFiles files(dir.path());
  // A "/" in the columns, which the parser lets through, must not lead the host elsewhere.
  for (const ShortFileName& name : {nameInColumns("SUB/OUT    "), named(""), named("LPT1:")}) {
    std::unique_ptr<HostFile> file;
    EXPECT_EQ(files.createForWriting(name, file), FileFailure::cannotCreate) << hostName(name);
  }
  EXPECT_TRUE(fs::is_empty(dir / "SUB"));
}

TEST(LinuxFiles, ReplacesALinkPlantedUnderTheReportsNameAndLeavesItsTargetAlone) {
  TempDirectory dir{"kolp-files"};
  TempDirectory elsewhere{"kolp-files"};
  writeFile(elsewhere / "PRECIOUS", "keep me");
  fs::create_symlink(elsewhere / "PRECIOUS", dir / "CATALOG");
  fs::create_symlink(elsewhere / "NEVER", dir / "DANGLING");
  LinuxFiles files(dir.path());
  for (const char* name : {"CATALOG", "DANGLING"}) {
    std::unique_ptr<HostFile> file;
    ASSERT_EQ(files.createForWriting(named(name), file), FileFailure::none) << name;
    Block block;
    block.fill('R');
    EXPECT_EQ(file->writeBlock(block), FileFailure::none);
    EXPECT_EQ(file->keepUnderName(), FileFailure::none);
    file.reset();
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir / name))) << name;
    EXPECT_EQ(readFile(dir / name), std::string(blockSize, 'R')) << name;
  }
  EXPECT_EQ(readFile(elsewhere / "PRECIOUS"), "keep me");
  EXPECT_FALSE(fs::exists(elsewhere / "NEVER"));
}

// The report is made under exactly the name the program gives it. On Linux "catalog" and
// "Catalog" are files of their own, which the report must neither replace nor be stopped by;
// only an entry spelt exactly like it is replaced (a link there is replaced, not followed).
TEST(LinuxFiles, CreatesTheReportUnderItsExactNameAndLeavesOtherSpellingsAlone) {
  struct Case {
    const char* what;
    std::vector<std::string> files;        // made with their own name as their bytes
    std::vector<std::string> directories;
    bool linkUnderTheName;                 // CATALOG a link to a file elsewhere
  };
  const Case cases[] = {
      {"a file in small letters", {"catalog"}, {}, false},
      {"a file in mixed case", {"Catalog"}, {}, false},
      {"two other spellings", {"catalog", "Catalog", "cATALOG"}, {}, false},
      {"a subdirectory in small letters", {}, {"catalog"}, false},
      {"the old report beside other spellings", {"CATALOG", "catalog"}, {}, false},
      {"a link under the name beside another spelling", {"Catalog"}, {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDirectory dir{"kolp-files"};
    TempDirectory elsewhere{"kolp-files"};
    for (const std::string& name : c.files) writeFile(dir / name, name);
    for (const std::string& name : c.directories) {
      fs::create_directory(dir / name);
      writeFile(dir / (name + "/INSIDE"), "inside");
    }
    writeFile(elsewhere / "PRECIOUS", "keep me");
    if (c.linkUnderTheName) fs::create_symlink(elsewhere / "PRECIOUS", dir / "CATALOG");
    LinuxFiles files(dir.path());
    mode_t old = ::umask(022);
    std::unique_ptr<HostFile> file;
    FileFailure created = files.createForWriting(named("CATALOG"), file);
    ::umask(old);
    ASSERT_EQ(created, FileFailure::none);
    Block block;
    block.fill('R');
    EXPECT_EQ(file->writeBlock(block), FileFailure::none);
    EXPECT_EQ(file->keepUnderName(), FileFailure::none);
    file.reset();
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir / "CATALOG")));
    EXPECT_EQ(readFile(dir / "CATALOG"), std::string(blockSize, 'R'));
    EXPECT_EQ(fs::status(dir / "CATALOG").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                  fs::perms::others_read);
    for (const std::string& name : c.files) {
      if (name == "CATALOG") continue;
      EXPECT_EQ(readFile(dir / name), name) << name;
    }
    for (const std::string& name : c.directories) {
      EXPECT_EQ(readFile(dir / (name + "/INSIDE")), "inside") << name;
    }
    EXPECT_EQ(readFile(elsewhere / "PRECIOUS"), "keep me");
    std::size_t entries = std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator());
    EXPECT_EQ(entries, c.files.size() + c.directories.size() +
                           (std::count(c.files.begin(), c.files.end(), "CATALOG") ? 0 : 1));
  }
}

TEST(LinuxFiles, CannotCreateOverADirectory) {
  TempDirectory dir{"kolp-files"};
  fs::create_directory(dir / "CATALOG");
  LinuxFiles files(dir.path());
  std::unique_ptr<HostFile> file;
  EXPECT_EQ(files.createForWriting(named("CATALOG"), file), FileFailure::cannotCreate);
  EXPECT_TRUE(fs::is_directory(dir / "CATALOG"));
}

// Takes away, for this thread, the capabilities that let root write into any directory, so
// that a read-only directory is read-only for the test whoever runs it.
class WithoutPermissionOverrides {
 public:
  WithoutPermissionOverrides() {
    ok_ = ::syscall(SYS_capget, &header_, saved_) == 0;
    __user_cap_data_struct reduced[2] = {saved_[0], saved_[1]};
    for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER}) {
      reduced[0].effective &= ~(1U << cap);
    }
    ok_ = ok_ && ::syscall(SYS_capset, &header_, reduced) == 0;
  }
  ~WithoutPermissionOverrides() { ::syscall(SYS_capset, &header_, saved_); }
  bool ok() const { return ok_; }

 private:
  __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct saved_[2]{};
  bool ok_ = false;
};

TEST(LinuxFiles, ADirectoryThatCannotBeWrittenCannotTakeTheFile) {
  TempDirectory dir{"kolp-files"};
  writeFile(dir / "OLD", "old report");
  fs::permissions(dir.path(), fs::perms::owner_read | fs::perms::owner_exec);
  LinuxFiles files(dir.path());
  WithoutPermissionOverrides restricted;
  ASSERT_TRUE(restricted.ok());
  for (const char* name : {"NEW", "OLD"}) {
    std::unique_ptr<HostFile> file;
    EXPECT_EQ(files.createForWriting(named(name), file), FileFailure::cannotCreate) << name;
  }
  EXPECT_EQ(readFile(dir / "OLD"), "old report");
  EXPECT_FALSE(fs::exists(dir / "NEW"));
}

// A name written stands for its entry exactly as spelt (a link there is replaced, not
// followed); a name read leads where a read of it leads.
TEST(LinuxFiles, TellsWhenTheFileToWriteIsOneOpenUnderAnotherName) {
  TempDirectory dir{"kolp-files"};
  writeFile(dir / "CATALOG", "report");
  writeFile(dir / "OTHER", "other");
  writeFile(dir / "notes", "notes");
  fs::create_hard_link(dir / "CATALOG", dir / "HARDLINK");
  fs::create_symlink("CATALOG", dir / "SOFTLINK");
  LinuxFiles files(dir.path());
  EXPECT_TRUE(files.sameFile(named("CATALOG"), named("b:catalog")));
  EXPECT_TRUE(files.sameFile(named("CATALOG"), named("HARDLINK")));
  EXPECT_TRUE(files.sameFile(named("CATALOG"), named("SOFTLINK")));
  EXPECT_FALSE(files.sameFile(named("SOFTLINK"), named("CATALOG")));
  EXPECT_FALSE(files.sameFile(named("NOTES"), named("notes")));
  EXPECT_TRUE(files.sameFile(named("notes"), named("NOTES")));
  EXPECT_FALSE(files.sameFile(named("CATALOG"), named("OTHER")));
  EXPECT_FALSE(files.sameFile(named("CATALOG"), named("MISSING")));
  // Names of no file at all are one only when spelt alike.
  EXPECT_TRUE(files.sameFile(named("MISSING"), named("B:MISSING")));
  EXPECT_FALSE(files.sameFile(named("MISSING"), named("missing")));
}

// A file that cannot grow is a full disk whatever keeps it from growing: no room, the
// user's quota, or the limit of file size (the file system's, or the process's ulimit -f).
TEST(LinuxFiles, NoRoomAQuotaAndAFileAtItsLimitOfSizeAreAFullDisk) {
  struct Case {
    int error;
    FileAccess access;
    FileFailure failure;
  };
  const Case cases[] = {
      {ENOSPC, FileAccess::transfer, FileFailure::diskFull},
      {EDQUOT, FileAccess::transfer, FileFailure::diskFull},
      {EFBIG, FileAccess::transfer, FileFailure::diskFull},
      {EFBIG, FileAccess::creating, FileFailure::diskFull},
      // Faults that are not about room stay what they are.
      {EROFS, FileAccess::transfer, FileFailure::writeProtected},
      {EIO, FileAccess::transfer, FileFailure::mediaError},
      {ENOSPC, FileAccess::creating, FileFailure::cannotCreate},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(failureFor(c.error, c.access), c.failure) << std::strerror(c.error);
  }
}

TEST(LinuxFiles, ADirectoryThatIsGoneIsADriveNotReady) {
  LinuxFiles files("/nonexistent/kolp-directory");
  std::unique_ptr<HostFile> file;
  EXPECT_EQ(files.openForReading(named("DIRLIST"), file), FileFailure::notReady);
  EXPECT_EQ(files.createForWriting(named("CATALOG"), file), FileFailure::notReady);
}

}  // namespace
}  // namespace kolp
