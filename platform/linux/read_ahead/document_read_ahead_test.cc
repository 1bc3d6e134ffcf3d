#include "platform/linux/read_ahead/document_read_ahead.h"
#include "platform/linux/read_ahead/read_ahead_files.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/file_chunk.h"
#include "platform/host_names.h"
#include "platform/linux/files/linux_files.h"
#include "platform/linux/files/open_files.h"
#include "platform/linux/process/descriptor_tables.h"
#include "testing/column_name.h"
#include "testing/process_entries.h"
#include "testing/settled_files.h"
#include "testing/numbered.h"
#include "testing/temp_directory.h"

namespace kolp {
namespace {

// How a file's chunks are read: as the program reads them, taken in the file's rooms where
// it holds them (HostFile::readChunk), or copied out of them.
enum class Reads { inRooms, copied };

// Every byte a file gives, a chunk at a time.
std::string bytesOf(HostFile& file, Reads reads = Reads::inRooms) {
  std::string bytes;
  std::unique_ptr<ChunkRoom> room = newChunkRoom();
  for (int got = -1; got != 0 && bytes.size() < (1U << 20);) {
    const FileFailure failure =
        reads == Reads::inRooms ? file.readChunk(room, got) : file.readBlocks(chunkOf(*room), got);
    if (failure != FileFailure::none) return bytes + "<failed>";
    bytes.append(room->begin(), room->begin() + got);
  }
  return bytes;
}

int openDescriptors() { return processEntries("fd"); }

// Waits, a few seconds at most, until the condition holds: a document is taken only once a
// worker has begun on it, since one that no worker has begun on is left to the pass.
template <typename Condition>
bool eventually(Condition condition) {
  for (int tries = 0; tries < 5000; ++tries) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return condition();
}

// A document without a file of the host: its text, handed out in one read.
class TextFile : public HostFile {
 public:
  explicit TextFile(std::string text) : text_(std::move(text)) {}
  FileFailure readBlocks(std::span<std::uint8_t> room, int& bytesRead) override {
    bytesRead = static_cast<int>(std::min(room.size(), text_.size()));
    std::copy_n(text_.begin(), bytesRead, room.begin());
    text_.erase(0, static_cast<std::size_t>(bytesRead));
    return FileFailure::none;
  }
  FileFailure writeBlock(const Block&) override { return FileFailure::mediaError; }
  bool sameFileAs(const HostFile&) const override { return false; }

 private:
  std::string text_;
};

std::string textOf(ReadyDocument& document) { return bytesOf(*document.file); }

// A document of a fake's, whole in its first chunk: nothing more is read of it from the host.
ReadyDocument wholeDocument(std::unique_ptr<HostFile> file, FileVersion version = {}) {
  ReadyDocument ready{std::move(file), {}, version};
  ready.whole = true;
  return ready;
}

// Documents without files: each is numbered in the order the opens began. The reader notes
// the names it was given and whether a signal could reach the thread that opens.
class ScriptedOpens : public DocumentOpens {
 public:
  std::optional<StartedOpen> startOpen(const ShortFileName& name) override {
    std::lock_guard<std::mutex> lock(mutex_);
    std::string entry = hostName(name);
    opened.push_back(entry);
    sigset_t blocked;
    ::pthread_sigmask(SIG_BLOCK, nullptr, &blocked);
    if (!sigismember(&blocked, SIGTERM) || !sigismember(&blocked, SIGINT)) signalsReachWorker = true;
    if (entry.rfind("GONE", 0) == 0) return std::nullopt;
    StartedOpen started{entry, OpenDescriptor(), {}};
    started.version.inode = static_cast<ino_t>(opened.size());
    return started;
  }
  std::optional<ReadyDocument> finishOpen(StartedOpen started) override {
    return wholeDocument(std::make_unique<TextFile>(numbered("read ", started.version.inode)), started.version);
  }
  int opens() {
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<int>(opened.size());
  }

  std::mutex mutex_;
  std::vector<std::string> opened;
  bool signalsReachWorker = false;
};

// Finishes the reads of the first `count` entries in the reverse of the listing's order: the
// read of entry k waits until every later one has finished.
class BackwardsOpens : public DocumentOpens {
 public:
  explicit BackwardsOpens(int count) : count_(count) {}
  std::optional<StartedOpen> startOpen(const ShortFileName& name) override {
    ++opens;
    std::string entry = hostName(name);
    return StartedOpen{entry, OpenDescriptor(), {}};
  }
  std::optional<ReadyDocument> finishOpen(StartedOpen started) override {
    int k = std::stoi(started.entry);
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return k >= count_ || finished_ == count_ - 1 - k; });
    if (k < count_) ++finished_;
    order.push_back(k);
    changed_.notify_all();
    return wholeDocument(std::make_unique<TextFile>(numbered("document ", k)));
  }

  std::vector<int> order;
  std::atomic<int> opens{0};

 private:
  int count_;
  int finished_ = 0;
  std::mutex mutex_;
  std::condition_variable changed_;
};

TEST(DocumentReadAhead, HandsDocumentsOutInTheListingsOrderWhateverOrderTheyWereReadIn) {
  BackwardsOpens backwards(6);
  DocumentReadAhead readAhead({6, 8, 1}, backwards);
  for (int k = 0; k < 8; ++k) {
    ASSERT_EQ(readAhead.room(), static_cast<std::size_t>(8 - k));
    readAhead.expect(std::vector{nameInColumns(std::to_string(k))});
  }
  EXPECT_EQ(readAhead.room(), 0u);
  ASSERT_TRUE(eventually([&] { return backwards.opens == 8; }));
  for (int k = 0; k < 8; ++k) {
    std::optional<ReadyDocument> document = readAhead.take(nameInColumns(std::to_string(k)));
    ASSERT_TRUE(document) << k;
    EXPECT_EQ(textOf(*document), numbered("document ", k));
  }
  readAhead.stop();
  std::vector<int> heldBack;
  for (int k : backwards.order) {
    if (k < 6) heldBack.push_back(k);
  }
  EXPECT_EQ(heldBack, (std::vector<int>{5, 4, 3, 2, 1, 0}));
}

// Holds every read until the test lets them go, and counts the reads begun. Made to give up
// at the stop, it lets them go then, as the Linux files end the waits on their readers.
class GatedOpens : public DocumentOpens {
 public:
  explicit GatedOpens(bool givesUp = false) : givesUp_(givesUp) {}
  void giveUp() override {
    if (givesUp_) letGo();
  }
  std::optional<StartedOpen> startOpen(const ShortFileName& name) override {
    return StartedOpen{hostName(name), OpenDescriptor(), {}};
  }
  std::optional<ReadyDocument> finishOpen(StartedOpen) override {
    std::unique_lock<std::mutex> lock(mutex_);
    ++begun;
    changed_.notify_all();
    changed_.wait(lock, [&] { return open_; });
    return wholeDocument(std::make_unique<TextFile>("x"));
  }
  void waitForReads(int count) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return begun >= count; });
  }
  void letGo() {
    std::lock_guard<std::mutex> lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }
  int begunSoFar() {
    std::lock_guard<std::mutex> lock(mutex_);
    return begun;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int begun = 0;
  bool open_ = false;
  bool givesUp_;
};

TEST(DocumentReadAhead, StopLetsTheReadsUnderWayFinishAndStartsNoOther) {
  GatedOpens gated;
  auto readAhead = std::make_unique<DocumentReadAhead>(DocumentReadAhead::Settings{2, 16, 1}, gated);
  for (int k = 0; k < 16; ++k) readAhead->expect(std::vector{nameInColumns(std::to_string(k))});
  gated.waitForReads(2);
  std::atomic<bool> stopped{false};
  std::thread stopper([&] {
    readAhead->stop();
    stopped = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(stopped) << "stop returned while two reads were still under way";
  gated.letGo();
  stopper.join();
  EXPECT_EQ(gated.begunSoFar(), 2);
  EXPECT_EQ(readAhead->room(), 0u);
  EXPECT_FALSE(readAhead->take(nameInColumns("5")));
  readAhead.reset();  // a second stop, by the destructor, does nothing more
}

// The reads under way are given up at the stop, so a slow document does not keep the end of
// the run waiting with it.
TEST(DocumentReadAhead, StopGivesUpTheReadsUnderWay) {
  GatedOpens gated(true);
  DocumentReadAhead readAhead({2, 16, 1}, gated);
  for (int k = 0; k < 16; ++k) readAhead.expect(std::vector{nameInColumns(std::to_string(k))});
  gated.waitForReads(2);
  // Only a stop that gives the reads up lets them go; the test lets them go itself after a
  // few seconds, so that a stop that does not fails instead of hanging.
  std::atomic<bool> stopped{false};
  bool rescued = false;
  std::thread rescue([&] {
    rescued = !eventually([&] { return stopped.load(); });
    if (rescued) gated.letGo();
  });
  readAhead.stop();
  stopped = true;
  rescue.join();
  EXPECT_FALSE(rescued) << "the stop waited for the reads under way";
  EXPECT_EQ(gated.begunSoFar(), 2);
  EXPECT_FALSE(readAhead.take(nameInColumns("0")));
}

// Two passes' read-aheads on one set of workers (the directories of a tree): each hands its
// own documents out in its own listing's order, and one stopped while its reads wait keeps
// the workers from no other: once it is stopped, the other's documents are all read.
TEST(DocumentReadAhead, ReadAheadsThatShareTheirWorkersEachKeepTheirOwnOrder) {
  ReadAheadWorkers workers(2, true);
  ScriptedOpens one, two;
  DocumentReadAhead first({0, 8, 2}, one, [] { return std::chrono::steady_clock::now(); }, {}, &workers);
  DocumentReadAhead second({0, 8, 3}, two, [] { return std::chrono::steady_clock::now(); }, {}, &workers);
  std::vector<ShortFileName> firstNames, secondNames;
  for (int k = 0; k < 6; ++k) firstNames.push_back(nameInColumns(std::to_string(k)));
  for (int k = 0; k < 8; ++k) secondNames.push_back(nameInColumns("S" + std::to_string(k)));
  ASSERT_EQ(first.expect(firstNames), 6u);
  ASSERT_EQ(second.expect(secondNames), 8u);
  ASSERT_TRUE(eventually([&] { return one.opens() == 6 && two.opens() == 8; })) << "the workers serve both";
  for (int k = 0; k < 8; ++k) {
    // Taken in turns, as two passes at once would take them.
    for (auto [readAhead, names] : {std::pair{&first, &firstNames}, std::pair{&second, &secondNames}}) {
      if (k >= static_cast<int>(names->size())) continue;
      std::optional<ReadyDocument> taken = readAhead->take((*names)[k]);
      ASSERT_TRUE(taken) << k;
      EXPECT_EQ(taken->number, static_cast<std::size_t>(k));
    }
  }

  // Its reads end when the stop gives them up.
  GatedOpens gated(true);
  DocumentReadAhead stopped({0, 8, 1}, gated, [] { return std::chrono::steady_clock::now(); }, {}, &workers);
  ASSERT_EQ(stopped.expect(firstNames), 6u);
  gated.waitForReads(2);  // both workers wait on its reads
  stopped.stop();
  EXPECT_EQ(gated.begunSoFar(), 2) << "a worker went on with a read-ahead stopped";
  ScriptedOpens after;
  DocumentReadAhead third({0, 8, 4}, after, [] { return std::chrono::steady_clock::now(); }, {}, &workers);
  ASSERT_EQ(third.expect(secondNames), 8u);
  EXPECT_TRUE(eventually([&] { return after.opens() == 8; })) << "the workers serve the others after a stop";
}

// A window that holds each worker at its work until every worker has come, and notes the
// table of descriptors each is on.
class TablesOfWorkers : public ReadAheadWorkers::Window {
 public:
  TablesOfWorkers(ReadAheadWorkers& workers) : workers_(workers) {}
  void work(std::size_t worker) override {
    std::unique_lock<std::mutex> lock(mutex_);
    tables_[worker] = tableHere();
    if (tables_.size() < workers_.count()) workers_.offer(*this);
    came_.notify_all();
    came_.wait_for(lock, std::chrono::seconds(10), [&] { return tables_.size() == workers_.count(); });
  }
  std::map<std::size_t, std::uint64_t> tables() {
    std::unique_lock<std::mutex> lock(mutex_);
    came_.wait_for(lock, std::chrono::seconds(10), [&] { return tables_.size() == workers_.count(); });
    return tables_;
  }

 private:
  ReadAheadWorkers& workers_;
  std::mutex mutex_;
  std::condition_variable came_;
  std::map<std::size_t, std::uint64_t> tables_;
};

// Each worker takes a table of descriptors of its own as it starts, so that its opens and
// closes wait for no other thread's; where the host refuses (told by the settings), they all
// share the process's.
TEST(ReadAheadWorkers, EachTakesATableOfItsOwnOrAllShareTheProcesss) {
  for (const bool own : {true, false}) {
    SCOPED_TRACE(own ? "tables of their own" : "the shared table");
    if (own && !ownTablesWork()) continue;
    ReadAheadWorkers workers(3, own);
    TablesOfWorkers window(workers);
    workers.offer(window);
    const std::map<std::size_t, std::uint64_t> tables = window.tables();
    ASSERT_EQ(tables.size(), 3u);
    std::set<std::uint64_t> distinct;
    for (const auto& [worker, table] : tables) distinct.insert(table);
    if (own) {
      EXPECT_EQ(distinct.size(), 3u);
      EXPECT_EQ(distinct.count(0), 0u);
    } else {
      EXPECT_EQ(distinct, std::set<std::uint64_t>{0});
    }
    workers.withdraw(window);
  }
}

// Documents whose files keep their descriptors, as a documents stage that forgot to let them
// go would make them: /dev/null, opened on the worker.
class DescriptorKeepingOpens : public DocumentOpens {
 public:
  std::optional<StartedOpen> startOpen(const ShortFileName& name) override {
    return StartedOpen{hostName(name), OpenDescriptor(), {}};
  }
  std::optional<ReadyDocument> finishOpen(StartedOpen) override {
    const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ReadyDocument ready = wholeDocument(std::make_unique<LinuxReadFile>(fd, std::nullopt, "NULL"));
    ready.descriptor = fd;
    ++made;
    return ready;
  }
  std::atomic<int> made{0};
};

// No document goes to the pass with a descriptor of its file open: on a worker with a table
// of its own the number would be another file on the pass's thread. Such a document is closed
// on its worker and left to the pass, on either kind of table.
TEST(DocumentReadAhead, HandsThePassNoDocumentThatStillHoldsADescriptor) {
  for (const bool ownTables : {true, false}) {
    SCOPED_TRACE(ownTables ? "tables of their own" : "the shared table");
    const int before = processEntries("fd");
    DescriptorKeepingOpens opens;
    {
      DocumentReadAhead readAhead({2, 8, 2, ownTables}, opens);
      std::vector<ShortFileName> names;
      for (int k = 0; k < 4; ++k) names.push_back(nameInColumns(std::to_string(k)));
      ASSERT_EQ(readAhead.expect(names), 4u);
      ASSERT_TRUE(eventually([&] { return opens.made == 4; }));
      for (const ShortFileName& name : names) EXPECT_FALSE(readAhead.take(name)) << "left to the pass";
    }
    EXPECT_EQ(processEntries("fd"), before) << "each closed on its worker";
  }
}

// Lets the read of document k finish once the test has let the first k + 1 go.
class OneByOneOpens : public DocumentOpens {
 public:
  std::optional<StartedOpen> startOpen(const ShortFileName& name) override {
    ++started;
    return StartedOpen{hostName(name), OpenDescriptor(), {}};
  }
  std::optional<ReadyDocument> finishOpen(StartedOpen started) override {
    const int k = std::stoi(started.entry);
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return k < letGo_; });
    ++finished_;
    return wholeDocument(std::make_unique<TextFile>(numbered("document ", k)));
  }
  void letGo(int count) {
    std::lock_guard<std::mutex> lock(mutex_);
    letGo_ = count;
    changed_.notify_all();
  }
  int finished() {
    std::lock_guard<std::mutex> lock(mutex_);
    return finished_;
  }
  std::atomic<int> started{0};

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int letGo_ = 0;
  int finished_ = 0;
};

// A document the pass waits for comes as soon as its worker has made it ready, ahead of the
// rest of its batch: slow documents one after the other would otherwise hold the pass back,
// and its counts on the screen, a whole batch at a time.
TEST(DocumentReadAhead, HandsTheDocumentThePassWaitsForOverBeforeTheRestOfItsBatch) {
  OneByOneOpens reader;
  DocumentReadAhead readAhead({1, 8, 8}, reader);
  std::vector<ShortFileName> names;
  for (int k = 0; k < 8; ++k) names.push_back(nameInColumns(std::to_string(k)));
  ASSERT_EQ(readAhead.expect(names), 8u);
  ASSERT_TRUE(eventually([&] { return reader.started == 8; }));
  // The first is let go once the pass waits for it; the rest only after it was taken, or
  // after a few seconds, so that a read-ahead that holds it back fails instead of hanging.
  std::atomic<bool> taken{false};
  std::thread letter([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    reader.letGo(1);
    eventually([&] { return taken.load(); });
    reader.letGo(8);
  });
  std::optional<ReadyDocument> first = readAhead.take(names[0]);
  const int finishedAtTheTake = reader.finished();
  taken = true;
  ASSERT_TRUE(first);
  EXPECT_EQ(textOf(*first), "document 0");
  EXPECT_EQ(finishedAtTheTake, 1) << "the first waited for the rest of its batch";
  for (int k = 1; k < 8; ++k) {
    std::optional<ReadyDocument> next = readAhead.take(names[static_cast<std::size_t>(k)]);
    ASSERT_TRUE(next);
    EXPECT_EQ(textOf(*next), numbered("document ", k));
  }
  letter.join();
}

TEST(DocumentReadAhead, ANameNotExpectedChangesNothingAndTheNamesPassedOverAreForgotten) {
  BackwardsOpens counted(0);
  DocumentReadAhead readAhead({2, 4, 1}, counted);
  for (int k = 0; k < 4; ++k) readAhead.expect(std::vector{nameInColumns(std::to_string(k))});
  ASSERT_TRUE(eventually([&] { return counted.opens == 4; }));
  // A program file, which is never read ahead, between the documents.
  EXPECT_FALSE(readAhead.take(nameInColumns("SETUP   EXE")));
  ASSERT_TRUE(readAhead.take(nameInColumns("0")));
  // The listing changed under the pass: it goes on at DOC3, and DOC1 and DOC2 are dropped.
  std::optional<ReadyDocument> third = readAhead.take(nameInColumns("3"));
  ASSERT_TRUE(third);
  EXPECT_EQ(textOf(*third), "document 3");
  EXPECT_FALSE(readAhead.take(nameInColumns("1")));
  EXPECT_FALSE(readAhead.take(nameInColumns("2")));
  EXPECT_EQ(readAhead.room(), 4u);
}

TEST(DocumentReadAhead, TheSameNameListedTwiceIsReadAndTakenTwice) {
  ScriptedOpens counted;
  DocumentReadAhead readAhead({1, 4, 2}, counted);
  readAhead.expect(std::vector{nameInColumns("MEMO    TXT")});
  readAhead.expect(std::vector{nameInColumns("MEMO    TXT")});
  ASSERT_TRUE(eventually([&] { return counted.opens() == 2; }));
  std::optional<ReadyDocument> first = readAhead.take(nameInColumns("MEMO    TXT"));
  ASSERT_TRUE(first);
  EXPECT_EQ(textOf(*first), "read 1");
  std::optional<ReadyDocument> second = readAhead.take(nameInColumns("MEMO    TXT"));
  ASSERT_TRUE(second);
  EXPECT_EQ(textOf(*second), "read 2");
  EXPECT_EQ(counted.opened, (std::vector<std::string>{"MEMO.TXT", "MEMO.TXT"}));
}

TEST(DocumentReadAhead, WorkersTakeNoSignalsAndWhatTheyCannotOpenIsLeftToThePass) {
  ScriptedOpens scripted;
  DocumentReadAhead readAhead({3, 8, 1}, scripted);
  readAhead.expect(std::vector{nameInColumns("GONE")});
  EXPECT_FALSE(readAhead.take(nameInColumns("GONE")));
  readAhead.stop();
  EXPECT_FALSE(scripted.signalsReachWorker);
}

// Documents whose files note the thread that made them and the one that freed them.
class ThreadNotingOpens : public DocumentOpens {
 public:
  class File : public TextFile {
   public:
    explicit File(ThreadNotingOpens& reader) : TextFile("x"), reader_(reader) {}
    ~File() override {
      if (std::this_thread::get_id() != madeOn_) ++reader_.freedElsewhere;
      ++reader_.freed;
    }

   private:
    ThreadNotingOpens& reader_;
    std::thread::id madeOn_ = std::this_thread::get_id();
  };
  std::optional<StartedOpen> startOpen(const ShortFileName& name) override {
    return StartedOpen{hostName(name), OpenDescriptor(), {}};
  }
  std::optional<ReadyDocument> finishOpen(StartedOpen) override {
    ++made;
    return wholeDocument(std::make_unique<File>(*this));
  }
  std::atomic<int> made{0};
  std::atomic<int> freed{0};
  std::atomic<int> freedElsewhere{0};
};

// A file the pass lets go is freed by the worker that made it, whichever worker runs next:
// the memory goes back to the heap it came from, on that heap's own thread.
TEST(DocumentReadAhead, AFileLetGoIsFreedOnTheThreadOfTheWorkerThatMadeIt) {
  ThreadNotingOpens reader;
  DocumentReadAhead readAhead({4, 16, 2}, reader);
  int next = 0;
  for (int round = 0; round < 20; ++round) {
    std::vector<ShortFileName> names;
    for (std::size_t k = 0; k < readAhead.room(); ++k) names.push_back(nameInColumns(std::to_string(next + static_cast<int>(k))));
    readAhead.expect(names);
    const int all = next + static_cast<int>(names.size());
    ASSERT_TRUE(eventually([&] { return reader.made == all; }));
    for (std::size_t k = 0; k < names.size(); ++k, ++next) {
      std::optional<ReadyDocument> document = readAhead.take(nameInColumns(std::to_string(next)));
      if (document && document->file) readAhead.letGo(document->worker, std::move(document->file));
    }
  }
  const int freedByWorkers = reader.freed;
  readAhead.stop();
  EXPECT_GT(freedByWorkers, 100) << "most are freed by the workers while the pass goes on";
  EXPECT_EQ(reader.freedElsewhere, reader.freed - freedByWorkers) << "only those left at the stop are not";
}

// The size of this process's table of descriptors, as /proc/self/status tells it.
long descriptorTableSize() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("FDSize:", 0) == 0) return std::stol(line.substr(7));
  }
  return 0;
}

// The shared table of descriptors is grown at once to what the workers sharing it and the rest
// of the run may hold, before any worker starts, so that no open of a worker has to grow it.
// (A worker on a table of its own grows that one alone, waiting for no other thread.)
TEST(DocumentReadAhead, TheTableOfDescriptorsIsMadeLargeEnoughBeforeTheWorkersStart) {
  std::optional<ReadAheadSettings> settings = readAheadSettings(nullptr);
  ASSERT_TRUE(settings);
  settings->ownTables = false;
  const int before = openDescriptors();
  reserveOpenFiles(*settings);
  EXPECT_GE(descriptorTableSize(), static_cast<long>(settings->workers * settings->batch + 37));
  EXPECT_EQ(openDescriptors(), before) << "nothing is left open";
}

// The window by the limit of open files: a quarter of it, 1,024 documents at most, each worker
// opening a sixteenth of the window at a time; none under a limit of 8. The soft limit is
// lowered for each case and put back.
// A quarter of what the limit leaves beside the 37 descriptors the rest of the run may hold.
TEST(DocumentReadAhead, TheWindowTakesAQuarterOfTheLimitOfOpenFilesLeftBesideTheRun) {
  rlimit saved {};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
  struct Case {
    rlim_t limit;
    std::size_t window;
    std::size_t batch;
  };
  for (const Case& c : {Case{65536, 1024, 64}, Case{1024, 246, 15}, Case{64, 6, 1}, Case{45, 2, 1}, Case{44, 0, 0},
                        Case{13, 0, 0}, Case{6, 0, 0}}) {
    if (c.limit > saved.rlim_max) continue;
    rlimit lowered = saved;
    lowered.rlim_cur = c.limit;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
    std::optional<ReadAheadSettings> settings = readAheadSettings(nullptr);
    ::setrlimit(RLIMIT_NOFILE, &saved);
    if (c.window == 0) {
      EXPECT_FALSE(settings) << c.limit;
      continue;
    }
    ASSERT_TRUE(settings) << c.limit;
    EXPECT_EQ(settings->window, c.window) << c.limit;
    EXPECT_EQ(settings->batch, c.batch) << c.limit;
    EXPECT_GE(settings->workers, 1);
    EXPECT_LE(settings->workers, 8);
  }
  EXPECT_FALSE(readAheadSettings("0"));
}

// The Linux files as the workers' reader, counting the opens begun.
class CountedOpens : public DocumentOpens {
 public:
  explicit CountedOpens(LinuxFiles& files) : files_(files) {}
  std::optional<StartedOpen> startOpen(const ShortFileName& name) override {
    ++opens;
    return files_.startOpen(name);
  }
  // As the documents stage lets a document read as its bytes go.
  std::optional<ReadyDocument> finishOpen(StartedOpen started) override {
    std::optional<ReadyDocument> ready = files_.finishOpen(std::move(started));
    if (ready && ready->whole) files_.letDescriptorGo(*ready);
    return ready;
  }
  void letDescriptorGo(ReadyDocument& ready) override { files_.letDescriptorGo(ready); }
  std::atomic<int> opens{0};

 private:
  LinuxFiles& files_;
};

// The Linux files over a real directory. Its files are made before the test's read-ahead
// begins, and left alone until the file system's clock has gone past them, so that their
// versions can show every later change.
class DirectoryReadAhead : public ::testing::Test {
 protected:
  // `afterReading`: the work on each document made ready; by default one that says the pass
  // reads nothing of a document past its first chunk.
  std::unique_ptr<DocumentReadAhead> readAheadOf(
      std::size_t window, std::size_t batch = 4,
      DocumentReadAhead::AfterReading afterReading = [](const ReadyDocument&) { return true; }) {
    letTheFilesSettle();
    return std::make_unique<DocumentReadAhead>(
        DocumentReadAhead::Settings{4, window, batch}, reader_, [] { return std::chrono::steady_clock::now(); },
        std::move(afterReading));
  }
  // Waits until the workers have begun on that many documents.
  void waitForOpens(int count) {
    ASSERT_TRUE(eventually([&] { return reader_.opens >= count; }));
  }

  TempDirectory directory_{"kolp-read-ahead"};
  LinuxFiles files_{directory_.str()};
  CountedOpens reader_{files_};
};

// No document is handed to the pass with its file open: a short one is whole in its chunk; of
// a long one the pass takes only the first chunk, when that is all it will read, and a long
// one of which it would read more is left to it, its file closed on the worker.
TEST_F(DirectoryReadAhead, NoDocumentIsHandedToThePassWithItsFileOpen) {
  writeFile(directory_ / "MEMO.TXT", "Subject: the new printer\r\n\x1a");
  std::string longText(10000, 'a');
  for (std::size_t i = 0; i < longText.size(); ++i) longText[i] = static_cast<char>('a' + i % 26);
  writeFile(directory_ / "REPORT.TXT", longText);
  writeFile(directory_ / "THESIS.TXT", longText);
  std::atomic<int> worked{0};
  int before = openDescriptors();
  auto readAhead = readAheadOf(4, 4, [&](const ReadyDocument& ready) {
    ++worked;
    return ready.entry != "THESIS.TXT";
  });
  readAhead->expect(std::vector{nameInColumns("MEMO    TXT"), nameInColumns("REPORT  TXT"),
                                nameInColumns("THESIS  TXT")});
  waitForOpens(3);

  std::optional<ReadyDocument> memo = readAhead->take(nameInColumns("MEMO    TXT"));
  ASSERT_TRUE(memo);
  std::optional<ReadyDocument> report = readAhead->take(nameInColumns("REPORT  TXT"));
  ASSERT_TRUE(report);
  EXPECT_FALSE(readAhead->take(nameInColumns("THESIS  TXT"))) << "the pass opens it itself";
  EXPECT_EQ(worked, 3);
  EXPECT_EQ(openDescriptors(), before);
  EXPECT_EQ(memo->descriptor, -1);
  EXPECT_EQ(report->descriptor, -1);
  EXPECT_TRUE(memo->whole);
  EXPECT_FALSE(report->whole);
  struct stat info {};
  ASSERT_EQ(::stat((directory_ / "MEMO.TXT").c_str(), &info), 0);
  EXPECT_EQ(memo->version, versionOf(info));
  EXPECT_EQ(bytesOf(*memo->file), "Subject: the new printer\r\n\x1a");
  // The first chunk reads as it stood; a read past it fails, with words that say why.
  std::vector<std::uint8_t> room(fileChunkBytes);
  int got = 0;
  ASSERT_EQ(report->file->readBlocks(room, got), FileFailure::none);
  EXPECT_EQ(std::string(room.begin(), room.begin() + got), longText.substr(0, fileChunkBytes));
  EXPECT_EQ(report->file->readBlocks(room, got), FileFailure::mediaError);
  EXPECT_NE(report->file->failureReason().find("REPORT.TXT"), std::string::npos) << report->file->failureReason();
}

// Without the work on the chunk nothing tells that the pass would read no more of a long
// document: it is left to the pass.
TEST_F(DirectoryReadAhead, ALongDocumentIsLeftToThePassWhenNothingTellsThatItsChunkSuffices) {
  writeFile(directory_ / "REPORT.TXT", std::string(5000, 'r'));
  auto readAhead = readAheadOf(4, 4, {});
  readAhead->expect(std::vector{nameInColumns("REPORT  TXT")});
  waitForOpens(1);
  EXPECT_FALSE(readAhead->take(nameInColumns("REPORT  TXT")));
}

// A pipe, a directory, a link out of the directory and a name that is not there are not read
// (a pipe does not hold a worker up); each comes with the failure and the host's words that
// the pass's own open meets.
TEST_F(DirectoryReadAhead, APipeADirectoryALinkOutAndAMissingNameComeWithThePasssOwnFailure) {
  ASSERT_EQ(::mkfifo((directory_ / "PIPE.TXT").c_str(), 0600), 0);
  std::filesystem::create_directory(directory_ / "ARCHIVE");
  writeFile(directory_ / "REAL.TXT", "..the real one\r\n");
  std::filesystem::create_symlink("REAL.TXT", directory_ / "LINK.TXT");
  std::filesystem::create_symlink("/etc/hostname", directory_ / "OUT.TXT");
  auto readAhead = readAheadOf(8);
  const char* entries[] = {"PIPE.TXT", "ARCHIVE", "OUT.TXT", "GONE.TXT", "LINK.TXT", "REAL.TXT"};
  for (const char* entry : entries) readAhead->expect(std::vector{nameInColumns(entry)});
  waitForOpens(6);
  for (int k = 0; k < 4; ++k) {
    SCOPED_TRACE(entries[k]);
    std::optional<ReadyDocument> refused = readAhead->take(nameInColumns(entries[k]));
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->file, nullptr);
    std::unique_ptr<HostFile> opened;
    EXPECT_EQ(refused->failure, files_.openForReading(nameInColumns(entries[k]), opened));
    EXPECT_EQ(refused->failureReason, files_.failureReason());
    EXPECT_NE(refused->failureReason, "");
  }
  // A link to a file of the directory is read as the pass reads it: that file.
  for (const char* entry : {"LINK.TXT", "REAL.TXT"}) {
    std::optional<ReadyDocument> real = readAhead->take(nameInColumns(entry));
    ASSERT_TRUE(real) << entry;
    EXPECT_EQ(bytesOf(*real->file), "..the real one\r\n");
  }
}

// Only root may make device nodes; the tests run as root in CI, where this never skips.
TEST_F(DirectoryReadAhead, ADeviceAndATerminalAreLeftToThePassUnread) {
  bool made = ::mknod((directory_ / "ZEROS").c_str(), S_IFCHR | 0600, ::makedev(1, 5)) == 0 &&
              ::mknod((directory_ / "TTY").c_str(), S_IFCHR | 0600, ::makedev(5, 0)) == 0;
  if (!made && ::geteuid() == 0) FAIL() << "root could not make a device node";
  if (!made) GTEST_SKIP() << "only root may make device nodes";
  auto readAhead = readAheadOf(4);
  readAhead->expect(std::vector{nameInColumns("ZEROS"), nameInColumns("TTY")});
  waitForOpens(2);
  EXPECT_FALSE(readAhead->take(nameInColumns("ZEROS")));
  EXPECT_FALSE(readAhead->take(nameInColumns("TTY")));
}

// A document comes with the version of the file the worker read; the name leads to another
// version once the file is rewritten in place, replaced by a rename or removed.
TEST_F(DirectoryReadAhead, ADocumentComesWithTheVersionThatEveryLaterChangeOfTheFileLeaves) {
  for (const char* entry : {"INPLACE", "RENAMED", "REMOVED", "KEPT"}) {
    writeFile(directory_ / entry, "Subject: as it was\r\n");
  }
  writeFile(directory_ / "LONG", std::string(5000, 'l'));
  auto readAhead = readAheadOf(8);
  const char* entries[] = {"INPLACE", "RENAMED", "REMOVED", "KEPT", "LONG"};
  for (const char* entry : entries) readAhead->expect(std::vector{nameInColumns(entry)});
  waitForOpens(5);
  std::vector<ReadyDocument> ready;
  for (const char* entry : entries) {
    std::optional<ReadyDocument> document = readAhead->take(nameInColumns(entry));
    ASSERT_TRUE(document) << entry;
    EXPECT_EQ(files_.versionOf(nameInColumns(entry)), document->version) << entry;
    ready.push_back(std::move(*document));
  }
  writeFile(directory_ / "INPLACE", "Subject: now it is\r\n");  // of the same size
  writeFile(directory_ / "LONG", std::string(5000, 'L'));
  writeFile(directory_ / "NEW", "Subject: as it was\r\n");
  std::filesystem::rename(directory_ / "NEW", directory_ / "RENAMED");
  std::filesystem::remove(directory_ / "REMOVED");
  EXPECT_NE(files_.versionOf(nameInColumns("INPLACE")), ready[0].version);
  EXPECT_NE(files_.versionOf(nameInColumns("RENAMED")), ready[1].version);
  EXPECT_EQ(files_.versionOf(nameInColumns("REMOVED")), std::nullopt);
  EXPECT_EQ(files_.versionOf(nameInColumns("KEPT")), ready[3].version);
  EXPECT_EQ(bytesOf(*ready[0].file), "Subject: as it was\r\n") << "the worker's copy is as it read it";
  // The long document's first chunk is as the worker read it too; its name shows the change.
  for (int k = 0; k < 5; ++k) EXPECT_TRUE(ready[k].versionShowsChanges) << entries[k];
  for (int k = 0; k < 4; ++k) EXPECT_TRUE(ready[k].whole) << entries[k];
  EXPECT_FALSE(ready[4].whole);
  EXPECT_NE(files_.versionOf(nameInColumns("LONG")), ready[4].version);
  std::vector<std::uint8_t> room(fileChunkBytes);
  int got = 0;
  ASSERT_EQ(ready[4].file->readBlocks(room, got), FileFailure::none);
  EXPECT_EQ(std::string(room.begin(), room.begin() + got), std::string(4096, 'l'));
}

// A file changed in the tick of the clock under way may change again within it and keep its
// times: its version cannot show a later change. Tried a few times, since the tick may end
// between the write and the open.
TEST_F(DirectoryReadAhead, AFileChangedInTheTickUnderWayHasAVersionThatCannotShowALaterChange) {
  int unsure = 0;
  for (int attempt = 0; attempt < 5; ++attempt) {
    writeFile(directory_ / "FRESH", numbered("Subject: written just now ", attempt));
    std::optional<StartedOpen> started = files_.startOpen(nameInColumns("FRESH"));
    ASSERT_TRUE(started);
    if (!started->versionShowsChanges) ++unsure;
  }
  EXPECT_GT(unsure, 0);
  letTheFilesSettle();
  std::optional<StartedOpen> settled = files_.startOpen(nameInColumns("FRESH"));
  ASSERT_TRUE(settled);
  EXPECT_TRUE(settled->versionShowsChanges) << "a file left alone for a while";
}

// Of a long document taken with its first chunk only, whatever reads on past that chunk (the
// listing itself, when DIRLIST is listed) reads the rest from an open of the pass's own while
// the file is still the version the chunk was read of; rewritten since, the read fails with
// words that say so rather than give the head of one version with the tail of another. The
// same whether the chunks are taken in their rooms or copied.
TEST_F(DirectoryReadAhead, ALongDocumentTakenByItsFirstChunkIsReadOnOnlyInThatVersion) {
  std::string text = "..described at its head\r\n" + std::string(6000, 'x');
  std::string rewritten = "..described at its head\r\n" + std::string(6000, 'y');
  for (auto [changed, reads] : {std::pair{false, Reads::inRooms}, std::pair{true, Reads::inRooms},
                                std::pair{false, Reads::copied}, std::pair{true, Reads::copied}}) {
    SCOPED_TRACE(changed ? "rewritten after the worker read it" : "left alone");
    SCOPED_TRACE(reads == Reads::inRooms ? "the chunks taken in their rooms" : "copied");
    writeFile(directory_ / "LISTED.TXT", text);
    letTheFilesSettle();
    // The file taken goes before the files it was taken from.
    std::unique_ptr<ReadAheadFiles> files;
    std::unique_ptr<HostFile> file;
    // The forecast names the document once; the look at a name not foretold sets a worker to
    // it, and the document is taken once the worker has made it ready.
    for (int attempt = 0; attempt < 100; ++attempt) {
      file.reset();
      bool foretold = false;
      ReadAheadFiles::Forecast forecast = [&]() -> std::optional<ShortFileName> {
        if (std::exchange(foretold, true)) return std::nullopt;
        return nameInColumns("LISTED  TXT");
      };
      files = std::make_unique<ReadAheadFiles>(
          files_, forecast, ReadAheadSettings{2, 4, 1}, [] { return std::chrono::steady_clock::time_point{}; },
          [](std::size_t, std::span<const std::uint8_t>, bool) { return true; });
      std::unique_ptr<HostFile> primer;
      files->openForReading(nameInColumns("PRIMER  TXT"), primer);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      ASSERT_EQ(files->openForReading(nameInColumns("LISTED  TXT"), file), FileFailure::none);
      if (files->documentTaken()) break;
    }
    ASSERT_TRUE(file) << "never taken from the read-ahead";
    if (changed) writeFile(directory_ / "LISTED.TXT", rewritten);
    const std::string bytes = bytesOf(*file, reads);
    if (changed) {
      EXPECT_EQ(bytes, text.substr(0, fileChunkBytes) + "<failed>");
      EXPECT_NE(file->failureReason().find("LISTED.TXT: it changed"), std::string::npos) << file->failureReason();
    } else {
      EXPECT_EQ(bytes, text);
    }
    file.reset();
  }
}

TEST_F(DirectoryReadAhead, LeavesNoDescriptorOpenWhateverThePassTookSkippedOrLeft) {
  std::string longText(5000, 'x');
  for (int k = 0; k < 300; ++k) {
    writeFile(directory_ / (numbered("D", k)), k % 3 == 0 ? longText : "short\r\n");
  }
  int before = openDescriptors();
  {
    auto readAhead = readAheadOf(64);
    int next = 0;
    int taken = 0;
    auto topUp = [&] {
      std::vector<ShortFileName> names;
      for (std::size_t room = readAhead->room(); names.size() < room && next < 300; ++next) {
        names.push_back(nameInColumns(numbered("D", next)));
      }
      readAhead->expect(names);
    };
    // The first window is read before the pass begins; later documents may still be queued
    // or being read when the pass reaches them.
    topUp();
    waitForOpens(64);
    EXPECT_TRUE(eventually([&] { return openDescriptors() == before; }))
        << "no document read ahead holds its file, the long ones neither";
    std::vector<ReadyDocument> held;
    for (int k = 0; k < 300; ++k) {
      topUp();
      if (k % 7 == 3) continue;  // passed over: forgotten when a later one is taken
      if (std::optional<ReadyDocument> document = readAhead->take(nameInColumns(numbered("D", k)))) {
        ++taken;
        if (k % 5 == 0) held.push_back(std::move(*document));  // the pass reads on in it
      }
      if (k == 200) break;  // the run ends with documents still expected, some being read
    }
    EXPECT_GT(taken, 20);
  }
  EXPECT_EQ(openDescriptors(), before);
}

}  // namespace
}  // namespace kolp
