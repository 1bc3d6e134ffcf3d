// The reader processes that read archives and PDFs for the Linux files: they give what the
// readers give in this process, one serves document after document, and a document that keeps
// one busy costs no more than the time limit and that process.
#include "platform/linux/documents/reader_processes.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/linux/formats/document_limits.h"
#include "testing/descriptors_taken.h"
#include "testing/temp_directory.h"

namespace kolp {
namespace {

namespace fs = std::filesystem;

const fs::path testdata = KOLP_DOCUMENTS_TESTDATA;

// The children of this process, as /proc shows them for each of its threads.
std::set<pid_t> children() {
  std::set<pid_t> pids;
  for (const auto& task : fs::directory_iterator("/proc/self/task")) {
    std::ifstream list(task.path() / "children");
    pid_t pid = 0;
    while (list >> pid) pids.insert(pid);
  }
  return pids;
}

// True when one of these processes has ended and waits to be reaped.
bool hasEnded(const std::set<pid_t>& pids) {
  for (pid_t pid : pids) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const std::size_t end = line.rfind(')');
    if (end != std::string::npos && line.substr(end + 2, 1) == "Z") return true;
  }
  return false;
}

// What a file reads as through the readers, read from its own open descriptor.
std::optional<ConvertedText> textThrough(ReaderProcesses& readers, const fs::path& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  EXPECT_GE(fd, 0) << file;
  std::uint8_t start[4096];
  const ssize_t got = ::pread(fd, start, sizeof start, 0);
  int shortage = -1;
  std::optional<ConvertedText> text =
      readers.textOf(fd, std::span(start, static_cast<std::size_t>(std::max<ssize_t>(got, 0))), shortage);
  EXPECT_EQ(shortage, 0) << file;
  ::close(fd);
  return text;
}

std::optional<ConvertedText> textHere(const fs::path& file) {
  const std::string bytes = readFile(file);
  MemoryBytes memory(bytes);
  return convertedText(memory);
}

TEST(ReaderProcesses, GiveWhatTheReadersGiveInThisProcess) {
  ReaderProcesses readers;
  int documents = 0;
  for (const auto& entry : fs::directory_iterator(testdata)) {
    if (entry.path().filename() == "slow.pdf") continue;
    SCOPED_TRACE(entry.path().filename().string());
    EXPECT_EQ(textThrough(readers, entry.path()), textHere(entry.path()));
    ++documents;
  }
  EXPECT_GT(documents, 40);
  // One process read them all, one after the other.
  EXPECT_EQ(readers.processesStarted(), 1);
}

// The read-ahead's workers open documents at the same time: each takes a reader process of its
// own, and no more processes are started than read at once.
TEST(ReaderProcesses, ServeSeveralThreadsAtOnce) {
  const std::vector<std::string> names = {"subject.odt", "late.docx", "accents.odt", "several.docx", "table.odt"};
  // What each reads as, read here first: this process reads no archive on several threads.
  std::vector<std::optional<ConvertedText>> expected;
  for (const std::string& name : names) expected.push_back(textHere(testdata / name));
  ReaderProcesses readers;
  std::vector<std::thread> threads;
  std::atomic<int> wrong{0};
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int round = 0; round < 5; ++round) {
        for (std::size_t k = 0; k < names.size(); ++k) {
          if (textThrough(readers, testdata / names[k]) != expected[k]) ++wrong;
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(wrong, 0);
  EXPECT_GE(readers.processesStarted(), 1);
  EXPECT_LE(readers.processesStarted(), 4);
}

// A UTF-16 text needs no library but the C library's: it is read here.
TEST(ReaderProcesses, ReadAUtf16TextInThisProcess) {
  TempDirectory dir;
  writeFile(dir.path() / "NOTEPAD.TXT", std::string("\xff\xfe.\0.\0m\0\r\0\n\0", 12));
  ReaderProcesses readers;
  std::optional<ConvertedText> text = textThrough(readers, dir.path() / "NOTEPAD.TXT");
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(text->bytes, "\xef\xbb\xbf..m\r\n");
  EXPECT_EQ(readers.processesStarted(), 0);
}

// A pipe that begins like a PDF is no regular file: nothing more of it is read.
TEST(ReaderProcesses, ReadNothingButRegularFiles) {
  int pipe[2];
  ASSERT_EQ(::pipe(pipe), 0);
  ASSERT_EQ(::write(pipe[1], "%PDF-1.6\n", 9), 9);
  ReaderProcesses readers;
  const std::uint8_t start[] = {'%', 'P', 'D', 'F', '-'};
  int shortage = -1;
  EXPECT_FALSE(readers.textOf(pipe[0], start, shortage).has_value());
  EXPECT_EQ(shortage, 0);
  char left[16];
  EXPECT_EQ(::read(pipe[0], left, sizeof left), 9);
  ::close(pipe[0]);
  ::close(pipe[1]);
  EXPECT_EQ(readers.processesStarted(), 0);
}

#ifdef KOLP_PDF
// slow.pdf holds a page of 4 GB of blanks, compressed twice: poppler reads through it for many
// seconds. Its reader process is killed at the time limit, the PDF reads as its bytes, and a
// new process reads the next document.
TEST(ReaderProcesses, GiveUpADocumentThatTakesLongerThanTheTimeLimit) {
  ReaderProcesses readers;
  EXPECT_FALSE(textThrough(readers, testdata / "slow.pdf").has_value());
  EXPECT_EQ(children().size(), 0u) << "the busy reader process is gone";
  EXPECT_EQ(textThrough(readers, testdata / "subject.pdf"), textHere(testdata / "subject.pdf"));
  EXPECT_EQ(readers.processesStarted(), 2);
}
#endif

// An idle reader process that has ended (a hang-up of the terminal reaches it too) is
// replaced by a new one for the next document; no process is left when the readers go.
TEST(ReaderProcesses, ReplaceAProcessThatEndedAndLeaveNoneBehind) {
  const std::set<pid_t> before = children();
  {
    ReaderProcesses readers;
    ASSERT_TRUE(textThrough(readers, testdata / "subject.odt").has_value());
    std::set<pid_t> started = children();
    ASSERT_EQ(started.size(), before.size() + 1);
    for (pid_t pid : started) {
      if (before.count(pid) == 0) ::kill(pid, SIGHUP);
    }
    // It is gone before the next document is handed over.
    for (int tries = 0; tries < 1000 && !hasEnded(started); ++tries) ::usleep(1000);
    EXPECT_EQ(textThrough(readers, testdata / "subject.docx"), textHere(testdata / "subject.docx"));
    EXPECT_EQ(readers.processesStarted(), 2);
  }
  EXPECT_EQ(children(), before);
}

// A reader program that cannot be started: missing from both places, there but not
// executable, or one that ends before it is ready (as the real one does when a library it
// needs has gone). The first document that needs it tells why, naming the program and where
// it was looked for; that document and every later one reads as its bytes, the program is not
// started again, and nothing is left running. A program that can be run is taken before one
// that cannot, and a run whose documents need no reader tells nothing.
TEST(ReaderProcesses, TellWhyTheReaderProgramCannotStartAndReadTheDocumentsAsTheirBytes) {
  TempDirectory dir;
  const std::vector<std::string> installed = readerPlaces();
  ASSERT_FALSE(installed.empty());
  ASSERT_EQ(::access(installed[0].c_str(), X_OK), 0) << "the reader program beside the tests";
  const std::string notExecutable = dir / "kolp-reader";
  fs::copy_file(installed[0], notExecutable);
  fs::permissions(notExecutable, fs::perms::owner_read | fs::perms::owner_write);
  const std::string endsAtOnce = dir / "ends-at-once";
  writeFile(endsAtOnce, "#!/bin/sh\nexit 127\n");
  fs::permissions(endsAtOnce, fs::perms::owner_all);
  const std::string bin = dir / "bin/kolp-reader";
  const std::string libexec = dir / "libexec/kolp/kolp-reader";
  const std::string asBytes = ": word-processor documents and PDFs read as their bytes";
  struct Case {
    std::vector<std::string> places;
    std::optional<std::string> trouble;
  };
  const Case cases[] = {
      {{bin, libexec},
       "cannot start the reader program, looked for as " + bin + " and " + libexec + ": No such file or directory" +
           asBytes},
      {{bin, notExecutable}, "cannot start " + notExecutable + ": Permission denied" + asBytes},
      {{endsAtOnce}, "cannot start " + endsAtOnce + ": it ended before it was ready, with exit status 127" + asBytes},
      {{notExecutable, installed[0]}, std::nullopt},
  };
  const std::set<pid_t> before = children();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.places.back());
    {
      ReaderProcesses readers(c.places);
      EXPECT_EQ(textThrough(readers, testdata / "subject.odt").has_value(), !c.trouble);
      EXPECT_EQ(readers.trouble(), c.trouble);
      EXPECT_EQ(textThrough(readers, testdata / "subject.docx").has_value(), !c.trouble);
      EXPECT_LE(readers.processesStarted(), 1) << "a program that failed is not started again";
      EXPECT_EQ(readers.trouble(), c.trouble) << "told once";
      if (c.trouble) {
        EXPECT_EQ(children(), before) << "nothing is left running";
      }
    }
    EXPECT_EQ(children(), before) << "nothing is left running";
  }
  ReaderProcesses missing(std::vector<std::string>{bin, libexec});
  writeFile(dir / "NOTEPAD.TXT", std::string("\xff\xfe.\0.\0m\0\r\0\n\0", 12));
  EXPECT_TRUE(textThrough(missing, dir / "NOTEPAD.TXT").has_value());
  EXPECT_FALSE(missing.trouble()) << "a UTF-16 text needs no reader";
}

#ifdef KOLP_PDF
// A wait on a busy reader ends as soon as the run is asked to end (the end descriptor turns
// readable) or the documents are given up, long before the document's time limit: the reader
// is killed and reaped, the document reads as its bytes, and no document is handed to a
// reader afterwards. Neither is the reader program's trouble.
TEST(ReaderProcesses, EndTheWaitOnABusyReaderAtTheEndRequestOrTheGiveUp) {
  for (const bool endRequest : {true, false}) {
    SCOPED_TRACE(endRequest ? "the end request" : "the give-up");
    const int end = ::eventfd(0, EFD_CLOEXEC);
    ASSERT_GE(end, 0);
    {
      ReaderProcesses readers(readerPlaces(), end);
      std::thread asker([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        if (endRequest) {
          EXPECT_EQ(::eventfd_write(end, 1), 0);
        } else {
          readers.giveUp();
        }
      });
      const auto start = std::chrono::steady_clock::now();
      EXPECT_FALSE(textThrough(readers, testdata / "slow.pdf").has_value());
      const auto took = std::chrono::steady_clock::now() - start;
      asker.join();
      EXPECT_GE(took, std::chrono::milliseconds(200));
      EXPECT_LT(took, maxDocumentReadTime) << "the time limit was waited for";
      EXPECT_EQ(children().size(), 0u) << "the busy reader process is gone";
      EXPECT_FALSE(textThrough(readers, testdata / "subject.pdf").has_value());
      EXPECT_EQ(readers.processesStarted(), 1);
      EXPECT_FALSE(readers.trouble());
    }
    ::close(end);
  }
}
#endif

// No descriptor left to start a reader with is a shortage of the host, told apart from a
// document that reads as its bytes and from a reader program that cannot start; the next
// document, once descriptors are free again, is read as ever.
TEST(ReaderProcesses, TellAShortageOfDescriptorsApartFromADocumentOfBytes) {
  ReaderProcesses readers;
  const int fd = ::open((testdata / "subject.odt").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  std::uint8_t start[4096];
  const ssize_t got = ::pread(fd, start, sizeof start, 0);
  ASSERT_GT(got, 0);
  int shortage = 0;
  {
    DescriptorsTaken taken;
    EXPECT_FALSE(readers.textOf(fd, std::span(start, static_cast<std::size_t>(got)), shortage).has_value());
  }
  ::close(fd);
  EXPECT_EQ(shortage, EMFILE);
  EXPECT_FALSE(readers.trouble());
  EXPECT_EQ(textThrough(readers, testdata / "subject.odt"), textHere(testdata / "subject.odt"));
}

}  // namespace
}  // namespace kolp
