#include "platform/linux/files/document_read_ahead.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/host_names.h"
#include "testing/numbered.h"
#include "testing/temp_directory.h"

namespace kolp {
namespace {

// The name whose columns hold the text as it stands: for a text of at most 8 characters, the
// entry of that spelling.
ShortFileName nameOf(const std::string& text) {
  ShortFileName name;
  std::copy_n(text.begin(), std::min<std::size_t>(text.size(), 11), name.columns.begin());
  return name;
}

std::string textOf(const ReadyDocument& document, DocumentStart room) {
  return std::string(reinterpret_cast<const char*>(room.data()), document.count);
}

// The descriptors this process has open, as /proc/self/fd shows them.
int openDescriptors() {
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    (void)entry;
    ++count;
  }
  return count;
}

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

// Documents without files: the bytes of each are its entry's name. Each read can be held
// until the test lets it go, and the reader notes the order in which reads finish.
class ScriptedReader : public DocumentReader {
 public:
  std::optional<OpenedDocument> open(const ShortFileName& name) override {
    std::lock_guard<std::mutex> lock(mutex_);
    std::string entry = hostName(name);
    opened.push_back(entry);
    sigset_t blocked;
    ::pthread_sigmask(SIG_BLOCK, nullptr, &blocked);
    if (!sigismember(&blocked, SIGTERM) || !sigismember(&blocked, SIGINT)) signalsReachWorker = true;
    if (entry.rfind("GONE", 0) == 0) return std::nullopt;
    return OpenedDocument{entry, OpenDescriptor(), 1, static_cast<ino_t>(opened.size())};
  }
  std::optional<std::size_t> readStart(const OpenedDocument& document, DocumentStart room) override {
    std::string text = numbered("read ", document.inode);
    std::copy(text.begin(), text.end(), room.begin());
    return text.size();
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
class BackwardsReader : public DocumentReader {
 public:
  explicit BackwardsReader(int count) : count_(count) {}
  std::optional<OpenedDocument> open(const ShortFileName& name) override {
    ++opens;
    std::string entry = hostName(name);
    return OpenedDocument{entry, OpenDescriptor(), 1, static_cast<ino_t>(std::stoi(entry))};
  }
  std::optional<std::size_t> readStart(const OpenedDocument& document, DocumentStart room) override {
    int k = static_cast<int>(document.inode);
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return k >= count_ || finished_ == count_ - 1 - k; });
    std::string text = numbered("document ", k);
    std::copy(text.begin(), text.end(), room.begin());
    if (k < count_) ++finished_;
    order.push_back(k);
    changed_.notify_all();
    return text.size();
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
  auto reader = std::make_unique<BackwardsReader>(6);
  BackwardsReader& backwards = *reader;
  DocumentReadAhead readAhead({6, 8, 1}, std::move(reader));
  for (int k = 0; k < 8; ++k) {
    ASSERT_EQ(readAhead.room(), static_cast<std::size_t>(8 - k));
    readAhead.expect(std::vector{nameOf(std::to_string(k))});
  }
  EXPECT_EQ(readAhead.room(), 0u);
  ASSERT_TRUE(eventually([&] { return backwards.opens == 8; }));
  FileChunk room{};
  for (int k = 0; k < 8; ++k) {
    std::optional<ReadyDocument> document = readAhead.take(nameOf(std::to_string(k)), room);
    ASSERT_TRUE(document) << k;
    EXPECT_EQ(textOf(*document, room), numbered("document ", k));
    EXPECT_TRUE(document->wholeDocument());
  }
  readAhead.stop();
  std::vector<int> heldBack;
  for (int k : backwards.order) {
    if (k < 6) heldBack.push_back(k);
  }
  EXPECT_EQ(heldBack, (std::vector<int>{5, 4, 3, 2, 1, 0}));
}

// Holds every read until the test lets them go, and counts the reads begun.
class GatedReader : public DocumentReader {
 public:
  std::optional<OpenedDocument> open(const ShortFileName& name) override {
    std::string entry = hostName(name);
    return OpenedDocument{entry, OpenDescriptor(), 1, static_cast<ino_t>(std::stoi(entry))};
  }
  std::optional<std::size_t> readStart(const OpenedDocument&, DocumentStart room) override {
    std::unique_lock<std::mutex> lock(mutex_);
    ++begun;
    changed_.notify_all();
    changed_.wait(lock, [&] { return open_; });
    room[0] = 'x';
    return 1;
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
};

TEST(DocumentReadAhead, StopLetsTheReadsUnderWayFinishAndStartsNoOther) {
  auto reader = std::make_unique<GatedReader>();
  GatedReader& gated = *reader;
  auto readAhead = std::make_unique<DocumentReadAhead>(DocumentReadAhead::Settings{2, 16, 1}, std::move(reader));
  for (int k = 0; k < 16; ++k) readAhead->expect(std::vector{nameOf(std::to_string(k))});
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
  FileChunk room{};
  EXPECT_FALSE(readAhead->take(nameOf("5"), room));
  readAhead.reset();  // a second stop, by the destructor, does nothing more
}

TEST(DocumentReadAhead, ANameNotExpectedChangesNothingAndTheNamesPassedOverAreForgotten) {
  auto reader = std::make_unique<BackwardsReader>(0);
  BackwardsReader& counted = *reader;
  DocumentReadAhead readAhead({2, 4, 1}, std::move(reader));
  for (int k = 0; k < 4; ++k) readAhead.expect(std::vector{nameOf(std::to_string(k))});
  ASSERT_TRUE(eventually([&] { return counted.opens == 4; }));
  FileChunk room{};
  // A program file, which is never read ahead, between the documents.
  EXPECT_FALSE(readAhead.take(nameOf("SETUP   EXE"), room));
  ASSERT_TRUE(readAhead.take(nameOf("0"), room));
  // The listing changed under the pass: it goes on at DOC3, and DOC1 and DOC2 are dropped.
  std::optional<ReadyDocument> third = readAhead.take(nameOf("3"), room);
  ASSERT_TRUE(third);
  EXPECT_EQ(textOf(*third, room), "document 3");
  EXPECT_FALSE(readAhead.take(nameOf("1"), room));
  EXPECT_FALSE(readAhead.take(nameOf("2"), room));
  EXPECT_EQ(readAhead.room(), 4u);
}

TEST(DocumentReadAhead, TheSameNameListedTwiceIsReadAndTakenTwice) {
  auto reader = std::make_unique<ScriptedReader>();
  ScriptedReader& counted = *reader;
  DocumentReadAhead readAhead({1, 4, 2}, std::move(reader));
  readAhead.expect(std::vector{nameOf("MEMO    TXT")});
  readAhead.expect(std::vector{nameOf("MEMO    TXT")});
  ASSERT_TRUE(eventually([&] { return counted.opens() == 2; }));
  FileChunk room{};
  std::optional<ReadyDocument> first = readAhead.take(nameOf("MEMO    TXT"), room);
  ASSERT_TRUE(first);
  EXPECT_EQ(textOf(*first, room), "read 1");
  std::optional<ReadyDocument> second = readAhead.take(nameOf("MEMO    TXT"), room);
  ASSERT_TRUE(second);
  EXPECT_EQ(textOf(*second, room), "read 2");
  EXPECT_EQ(second->entry, "MEMO.TXT");
}

TEST(DocumentReadAhead, WorkersTakeNoSignalsAndWhatTheyCannotOpenIsLeftToThePass) {
  auto reader = std::make_unique<ScriptedReader>();
  ScriptedReader& scripted = *reader;
  DocumentReadAhead readAhead({3, 8, 1}, std::move(reader));
  readAhead.expect(std::vector{nameOf("GONE")});
  FileChunk room{};
  EXPECT_FALSE(readAhead.take(nameOf("GONE"), room));
  readAhead.stop();
  EXPECT_FALSE(scripted.signalsReachWorker);
}

// The Linux reader, telling the test when a read is done.
class WatchedReader : public DirectoryReader {
 public:
  explicit WatchedReader(int directoryFd) : DirectoryReader(directoryFd) {}
  std::optional<OpenedDocument> open(const ShortFileName& name) override {
    ++opens;
    return DirectoryReader::open(name);
  }
  std::optional<std::size_t> readStart(const OpenedDocument& document, DocumentStart room) override {
    std::optional<std::size_t> count = DirectoryReader::readStart(document, room);
    std::lock_guard<std::mutex> lock(mutex_);
    ++reads_;
    done_.notify_all();
    return count;
  }
  std::atomic<int> opens{0};
  void waitForReads(int count) {
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [&] { return reads_ >= count; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable done_;
  int reads_ = 0;
};

// The Linux reader over a real directory.
class DirectoryReadAhead : public ::testing::Test {
 protected:
  void SetUp() override {
    directoryFd_ = ::open(directory_.str().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(directoryFd_, 0);
  }
  void TearDown() override { ::close(directoryFd_); }
  std::unique_ptr<DocumentReadAhead> readAheadOf(std::size_t window, std::size_t batch = 4) {
    auto reader = std::make_unique<WatchedReader>(directoryFd_);
    reader_ = reader.get();
    return std::make_unique<DocumentReadAhead>(DocumentReadAhead::Settings{4, window, batch},
                                               std::move(reader));
  }
  // Waits until the workers have begun on that many documents.
  void waitForOpens(int count) {
    ASSERT_TRUE(eventually([&] { return reader_->opens >= count; }));
  }

  TempDirectory directory_{"kolp-read-ahead"};
  int directoryFd_ = -1;
  WatchedReader* reader_ = nullptr;
};

TEST_F(DirectoryReadAhead, AShortDocumentComesWholeAndALongOneKeepsItsFileForTheRest) {
  writeFile(directory_ / "MEMO.TXT", "Subject: the new printer\r\n\x1a");
  std::string longText(10000, 'a');
  for (std::size_t i = 0; i < longText.size(); ++i) longText[i] = static_cast<char>('a' + i % 26);
  writeFile(directory_ / "REPORT.TXT", longText);
  auto readAhead = readAheadOf(4);
  readAhead->expect(std::vector{nameOf("MEMO    TXT")});
  readAhead->expect(std::vector{nameOf("REPORT  TXT")});
  waitForOpens(2);
  FileChunk room{};

  std::optional<ReadyDocument> memo = readAhead->take(nameOf("MEMO    TXT"), room);
  ASSERT_TRUE(memo);
  EXPECT_TRUE(memo->wholeDocument());
  EXPECT_LT(memo->file.get(), 0);
  EXPECT_EQ(textOf(*memo, room), "Subject: the new printer\r\n\x1a");
  struct stat info {};
  ASSERT_EQ(::stat((directory_ / "MEMO.TXT").c_str(), &info), 0);
  EXPECT_EQ(memo->inode, info.st_ino);
  EXPECT_EQ(memo->device, info.st_dev);

  std::optional<ReadyDocument> report = readAhead->take(nameOf("REPORT  TXT"), room);
  ASSERT_TRUE(report);
  EXPECT_FALSE(report->wholeDocument());
  EXPECT_EQ(textOf(*report, room), longText.substr(0, fileChunkBytes));
  char rest[8] = {};
  ASSERT_EQ(::pread(report->file.get(), rest, 3, fileChunkBytes), 3);
  EXPECT_EQ(std::string(rest, 3), longText.substr(fileChunkBytes, 3));
}

TEST_F(DirectoryReadAhead, APipeADirectoryALinkAndAMissingNameAreLeftToThePassWithoutBlocking) {
  ASSERT_EQ(::mkfifo((directory_ / "PIPE.TXT").c_str(), 0600), 0);
  std::filesystem::create_directory(directory_ / "ARCHIVE");
  writeFile(directory_ / "REAL.TXT", "..the real one\r\n");
  std::filesystem::create_symlink("REAL.TXT", directory_ / "LINK.TXT");
  auto readAhead = readAheadOf(8);
  const char* entries[] = {"PIPE.TXT", "ARCHIVE", "LINK.TXT", "GONE.TXT", "REAL.TXT"};
  for (const char* entry : entries) readAhead->expect(std::vector{nameOf(entry)});
  waitForOpens(5);
  FileChunk room{};
  for (int k = 0; k < 4; ++k) EXPECT_FALSE(readAhead->take(nameOf(entries[k]), room)) << entries[k];
  std::optional<ReadyDocument> real = readAhead->take(nameOf("REAL.TXT"), room);
  ASSERT_TRUE(real);
  EXPECT_EQ(textOf(*real, room), "..the real one\r\n");
}

// Only root may make device nodes; the tests run as root in CI, where this never skips.
TEST_F(DirectoryReadAhead, ADeviceAndATerminalAreLeftToThePassUnread) {
  bool made = ::mknod((directory_ / "ZEROS").c_str(), S_IFCHR | 0600, ::makedev(1, 5)) == 0 &&
              ::mknod((directory_ / "TTY").c_str(), S_IFCHR | 0600, ::makedev(5, 0)) == 0;
  if (!made && ::geteuid() == 0) FAIL() << "root could not make a device node";
  if (!made) GTEST_SKIP() << "only root may make device nodes";
  auto readAhead = readAheadOf(4);
  readAhead->expect(std::vector{nameOf("ZEROS"), nameOf("TTY")});
  waitForOpens(2);
  FileChunk room{};
  EXPECT_FALSE(readAhead->take(nameOf("ZEROS"), room));
  EXPECT_FALSE(readAhead->take(nameOf("TTY"), room));
}

TEST_F(DirectoryReadAhead, ADocumentChangedAfterItWasReadIsHandedOutAsItWasRead) {
  writeFile(directory_ / "MEMO.TXT", "Subject: as it was\r\n");
  auto reader = std::make_unique<WatchedReader>(directoryFd_);
  WatchedReader& watched = *reader;
  DocumentReadAhead readAhead({2, 4, 1}, std::move(reader));
  readAhead.expect(std::vector{nameOf("MEMO    TXT")});
  watched.waitForReads(1);
  writeFile(directory_ / "MEMO.TXT", "Subject: as it is now\r\n");
  FileChunk room{};
  std::optional<ReadyDocument> memo = readAhead.take(nameOf("MEMO    TXT"), room);
  ASSERT_TRUE(memo);
  EXPECT_EQ(textOf(*memo, room), "Subject: as it was\r\n");
}

TEST_F(DirectoryReadAhead, LeavesNoDescriptorOpenWhateverThePassTookSkippedOrLeft) {
  std::string longText(5000, 'x');
  for (int k = 0; k < 300; ++k) {
    writeFile(directory_ / (numbered("D", k)), k % 3 == 0 ? longText : "short\r\n");
  }
  int before = openDescriptors();
  {
    auto readAhead = readAheadOf(64);
    FileChunk room{};
    int next = 0;
    int taken = 0;
    auto topUp = [&] {
      std::vector<ShortFileName> names;
      for (std::size_t room = readAhead->room(); names.size() < room && next < 300; ++next) {
        names.push_back(nameOf(numbered("D", next)));
      }
      readAhead->expect(names);
    };
    // The first window is read before the pass begins; later documents may still be queued
    // or being read when the pass reaches them.
    topUp();
    waitForOpens(64);
    EXPECT_GT(openDescriptors(), before) << "the documents read ahead hold their files";
    for (int k = 0; k < 300; ++k) {
      topUp();
      if (k % 7 == 3) continue;  // passed over: forgotten when a later one is taken
      // Forgetting an entry also lets go of the documents being read at the time.
      if (k % 11 == 5) readAhead->forget(numbered("D", k));
      if (readAhead->take(nameOf(numbered("D", k)), room)) ++taken;
      if (k == 200) break;  // the run ends with documents still expected, some being read
    }
    EXPECT_GT(taken, 20);
  }
  EXPECT_EQ(openDescriptors(), before);
}

}  // namespace
}  // namespace kolp
