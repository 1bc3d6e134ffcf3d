// The reader processes that read archives and PDFs for the Linux files: they give what the
// readers give in this process, one serves document after document, and a document that keeps
// one busy costs no more than the time limit and that process.
#include "platform/linux/documents/reader_processes.h"

#include <fcntl.h>
#include <iconv.h>
#include <linux/landlock.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/linux/documents/reader_confinement.h"
#include "platform/linux/formats/code_pages.h"
#include "platform/linux/formats/document_limits.h"
#include "platform/linux/formats/document_text.h"
#include "testing/descriptors_taken.h"
#include "testing/fixtures.h"
#include "testing/own_table_thread.h"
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

// A confined reader reads each document as this process does: the readers' own documents, and
// the real ones of RTF and Word kept with the PC files.
TEST(ReaderProcesses, GiveWhatTheReadersGiveInThisProcess) {
  ReaderProcesses readers;
  int documents = 0;
  for (const fs::path& folder : {testdata, fixturePath("rtf-documents"), fixturePath("word-documents")}) {
    for (const auto& entry : fs::directory_iterator(folder)) {
      // Those two take seconds and gigabytes here; a reader process gives them up (below).
      if (entry.path().filename() == "slow.pdf" || entry.path().filename() == "gzipbomb.pages") continue;
      // Under a sanitizer, libetonyek's look-ups of its many languages come near the reader's
      // time limit on a loaded machine.
      if (readerSanitized && entry.path().filename() == "languages.pages") continue;
      SCOPED_TRACE(entry.path().string());
      EXPECT_EQ(textThrough(readers, entry.path()), textHere(entry.path()));
      ++documents;
    }
  }
  EXPECT_GT(documents, 100);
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

ino_t inodeOf(int fd) {
  struct stat info {};
  return ::fstat(fd, &info) == 0 ? info.st_ino : 0;
}

// Workers on tables of their own and the pass read documents through the same readers: every
// process is started on the shared table, whose socket a worker reaches through a duplicate of
// its own, so any thread is handed any idle process, and no more are started than documents
// are read at once. Ended, the readers kill and reap every process, whether the workers'
// threads are still there or gone, and close nothing of the shared table by a number of a
// worker's table.
TEST(ReaderProcesses, ServeWorkersOnTablesOfTheirOwnAndThePass) {
  if (!ownTablesWork()) GTEST_SKIP() << "this host gives threads no table of their own";
  const std::vector<std::string> names = {"subject.odt", "late.docx", "accents.odt"};
  std::vector<std::optional<ConvertedText>> expected;
  for (const std::string& name : names) expected.push_back(textHere(testdata / name));
  for (const bool threadsGone : {false, true}) {
    SCOPED_TRACE(threadsGone ? "the workers' threads gone first" : "the workers' threads still there");
    // The numbers that the workers' sockets get on their tables are taken on the shared table.
    std::vector<int> taken;
    for (int i = 0; i < 16; ++i) taken.push_back(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    const ino_t devNull = inodeOf(taken.front());
    std::optional<ReaderProcesses> readers(std::in_place);
    std::optional<OwnTableThread> one(std::in_place);
    std::optional<OwnTableThread> other(std::in_place);
    ASSERT_NE(one->table(), 0u);
    auto readAll = [&] {
      int wrong = 0;
      for (std::size_t k = 0; k < names.size(); ++k) wrong += textThrough(*readers, testdata / names[k]) != expected[k];
      return wrong;
    };
    // One after the other: each thread takes the one idle process in turn.
    EXPECT_EQ(one->run(readAll), 0);
    EXPECT_EQ(other->run(readAll), 0);
    EXPECT_EQ(readAll(), 0);
    EXPECT_EQ(readers->processesStarted(), 1);
    // At once: a process each, at most.
    std::thread pass([&] { EXPECT_EQ(readAll(), 0); });
    std::thread worker([&] { EXPECT_EQ(one->run(readAll), 0); });
    EXPECT_EQ(other->run(readAll), 0);
    pass.join();
    worker.join();
    EXPECT_LE(readers->processesStarted(), 3) << "no more processes than documents read at once";
    if (threadsGone) {
      one.reset();
      other.reset();
    }
    readers.reset();
    EXPECT_EQ(children().size(), 0u) << "every reader process is reaped";
    for (int fd : taken) EXPECT_EQ(inodeOf(fd), devNull) << "descriptor " << fd << " of the shared table";
    for (int fd : taken) ::close(fd);
  }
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
  const std::string unconfined = dir / "unconfined";
  writeFile(unconfined, "#!/bin/sh\nexit " + std::to_string(unconfinedReaderStatus) + "\n");
  fs::permissions(unconfined, fs::perms::owner_all);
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
      {{unconfined}, "cannot start " + unconfined + ": it could not confine itself" + asBytes},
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
  for (const bool onWorker : {false, true}) {
  for (const bool endRequest : {true, false}) {
    SCOPED_TRACE(endRequest ? "the end request" : "the give-up");
    SCOPED_TRACE(onWorker ? "waited for on a table of its own" : "waited for on the shared table");
    const int end = ::eventfd(0, EFD_CLOEXEC);
    ASSERT_GE(end, 0);
    {
      ReaderProcesses readers(readerPlaces(), end);
      std::optional<OwnTableThread> worker;
      if (onWorker) worker.emplace();
      auto read = [&](const fs::path& file) {
        return worker ? worker->run([&] { return textThrough(readers, file); }) : textThrough(readers, file);
      };
      std::thread asker([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        if (endRequest) {
          EXPECT_EQ(::eventfd_write(end, 1), 0);
        } else {
          readers.giveUp();
        }
      });
      const auto start = std::chrono::steady_clock::now();
      EXPECT_FALSE(read(testdata / "slow.pdf").has_value());
      const auto took = std::chrono::steady_clock::now() - start;
      asker.join();
      EXPECT_GE(took, std::chrono::milliseconds(200));
      EXPECT_LT(took, maxDocumentReadTime) << "the time limit was waited for";
      EXPECT_EQ(children().size(), 0u) << "the busy reader process is gone";
      EXPECT_FALSE(read(testdata / "subject.pdf").has_value());
      EXPECT_EQ(readers.processesStarted(), 1);
      EXPECT_FALSE(readers.trouble());
    }
    ::close(end);
  }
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

// The line /proc/PID/limits gives each limit under.
std::string procLimitName(int resource) {
  switch (resource) {
    case RLIMIT_CPU: return "Max cpu time";
    case RLIMIT_FSIZE: return "Max file size";
    case RLIMIT_CORE: return "Max core file size";
    case RLIMIT_NOFILE: return "Max open files";
    case RLIMIT_AS: return "Max address space";
    default: return "?";
  }
}

// The soft and the hard limit /proc/PID/limits gives under `name`.
std::string procLimit(const std::string& limits, const std::string& name) {
  std::istringstream lines(limits);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.rfind(name, 0) != 0) continue;
    std::istringstream values(line.substr(name.size()));
    std::string soft, hard;
    values >> soft >> hard;
    return soft + " " + hard;
  }
  return "none";
}

// What /proc shows of a reader process, started for a document and then idle: it may gain no
// privilege, makes only the calls of its filter, has its limits, and has an environment of
// its own (nothing of this process's).
TEST(ReaderProcesses, ConfineEachReaderProcess) {
  const std::set<pid_t> before = children();
  ReaderProcesses readers;
  ASSERT_TRUE(textThrough(readers, testdata / "subject.odt").has_value());
  std::set<pid_t> started = children();
  for (pid_t pid : before) started.erase(pid);
  ASSERT_EQ(started.size(), 1u);
  const fs::path proc = "/proc/" + std::to_string(*started.begin());
  const std::string status = readFile(proc / "status");
  EXPECT_NE(status.find("\nNoNewPrivs:\t1\n"), std::string::npos) << status;
  if (readFile("/proc/self/status").find("\nSeccomp:") != std::string::npos) {
    EXPECT_NE(status.find("\nSeccomp:\t2\n"), std::string::npos) << status;
  }
  const std::vector<ReaderLimit> limits = readerLimits();
  std::set<int> resources;
  for (const ReaderLimit& limit : limits) resources.insert(limit.resource);
  EXPECT_EQ(resources.count(RLIMIT_CPU) + resources.count(RLIMIT_FSIZE) + resources.count(RLIMIT_NOFILE), 3u);
  const std::string shown = readFile(proc / "limits");
  for (const ReaderLimit& limit : limits) {
    EXPECT_EQ(procLimit(shown, procLimitName(limit.resource)), std::to_string(limit.soft) + " " + std::to_string(limit.hard))
        << shown;
  }
  EXPECT_EQ(procLimit(shown, "Max file size"), "0 0");
  EXPECT_EQ(procLimit(shown, "Max open files"), std::to_string(maxReaderDescriptors) + " " + std::to_string(maxReaderDescriptors));
  std::string environment;
  for (const std::string& variable : readerEnvironment()) environment += variable + '\0';
  EXPECT_EQ(readFile(proc / "environ"), environment);
}

// An e-mail's Subject in each character set whose conversion a reader loads before it is
// confined reads there as it does here: no conversion needs a file once the reader is ready.
TEST(ReaderProcesses, DecodeEveryCharacterSetLoadedAheadAsThisProcessDoes) {
  // A letter of each script, for the first of them a character set has.
  const char* const letters[] = {"\u00e9", "\u017c", "\u011f", "\u0101", "\u0175", "\u0436", "\u03b1", "\u05e9",
                                 "\u0639", "\u0e01", "\u3042", "\u4e2d", "\ud55c", "\u01b0"};
  TempDirectory dir;
  ReaderProcesses readers;
  int read = 0;
  for (const std::string& name : codePagesLoadedAhead()) {
    SCOPED_TRACE(name);
    const iconv_t to = iconv_open(name.c_str(), "UTF-8");
    ASSERT_NE(to, reinterpret_cast<iconv_t>(-1));
    std::string encoded;
    for (const char* letter : letters) {
      char out[16];
      char* in = const_cast<char*>(letter);
      std::size_t inLeft = std::strlen(letter);
      char* next = out;
      std::size_t outLeft = sizeof out;
      iconv(to, nullptr, nullptr, nullptr, nullptr);
      if (iconv(to, &in, &inLeft, &next, &outLeft) == static_cast<std::size_t>(-1)) continue;
      iconv(to, nullptr, nullptr, &next, &outLeft);
      for (char* c = out; c < next; ++c) {
        char hex[4];
        std::snprintf(hex, sizeof hex, "=%02X", static_cast<unsigned char>(*c));
        encoded += hex;
      }
      break;
    }
    iconv_close(to);
    ASSERT_FALSE(encoded.empty());
    const fs::path mail = dir.path() / "mail.eml";
    writeFile(mail, "From: clerk@parish.example\nDate: Tue, 3 Mar 2026 16:40:11 +0000\nSubject: =?" + name + "?Q?" +
                        encoded + "?= fete\n\nThe text.\n");
    const std::optional<ConvertedText> here = textHere(mail);
    ASSERT_TRUE(here.has_value());
    EXPECT_EQ(textThrough(readers, mail), here);
    if (here->bytes.find("=?") == std::string::npos) ++read;
  }
  // GMime knows most of them by the names iconv gives them.
  EXPECT_GT(read, 40);
  EXPECT_EQ(readers.processesStarted(), 1);
}

#ifdef KOLP_PDF
// A PDF in a Japanese font that it does not embed, encoded in one of Adobe's character maps:
// poppler reads the maps from its data as the PDF needs them, which a reader process may
// where Landlock keeps it to those files; without Landlock it may open no file, and the text
// in that font is lost.
TEST(ReaderProcesses, ReadTheCharacterMapsOfPopplerWhereLandlockKeepsTheReaderToThem) {
  const std::optional<ConvertedText> here = textHere(testdata / "cjk.pdf");
  ASSERT_TRUE(here.has_value());
  ASSERT_EQ(here->bytes, "\xef\xbb\xbfSubject: \u3042\u3044\u3046\n") << "poppler-data is installed";
  ReaderProcesses readers;
  const std::optional<ConvertedText> there = textThrough(readers, testdata / "cjk.pdf");
  if (::syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION) >= 1) {
    EXPECT_EQ(there, here);
  } else {
    ASSERT_TRUE(there.has_value());
    EXPECT_EQ(there->bytes, "\xef\xbb\xbf");
  }
}
#endif

// A Pages package whose document inflates to a gigabyte, unbounded but for the reader
// process: its library runs out of the reader's memory (or the reader is killed at the time
// limit), the package reads as its bytes, and the next document is read by the same reader or
// a new one.
TEST(ReaderProcesses, GiveUpABombAtTheReadersBounds) {
  const std::set<pid_t> before = children();
  ReaderProcesses readers;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(textThrough(readers, testdata / "gzipbomb.pages").has_value());
  EXPECT_LT(std::chrono::steady_clock::now() - start, 3 * maxDocumentReadTime) << "nothing waits longer";
  EXPECT_EQ(textThrough(readers, testdata / "pages4-file.pages"), textHere(testdata / "pages4-file.pages"));
  EXPECT_LE(readers.processesStarted(), 2);
  EXPECT_LE(children().size(), before.size() + 1);
}

// A reader started for a document that ends before it answers (its library crashed, or took it
// past its memory) is not tried again on that document: it reads as its bytes, and the next
// one goes to a new reader.
TEST(ReaderProcesses, GiveUpADocumentWhoseNewReaderEndsBeforeItAnswers) {
  TempDirectory dir;
  const std::string program = dir / "ends-at-its-document";
  writeFile(program, "#!/bin/sh\nprintf r >&3\n/usr/bin/head -c 1 <&3 >/dev/null\nkill -SEGV $$\n");
  fs::permissions(program, fs::perms::owner_all);
  ReaderProcesses readers(std::vector<std::string>{program});
  EXPECT_FALSE(textThrough(readers, testdata / "subject.odt").has_value());
  EXPECT_EQ(readers.processesStarted(), 1);
  EXPECT_FALSE(textThrough(readers, testdata / "subject.docx").has_value());
  EXPECT_EQ(readers.processesStarted(), 2);
  EXPECT_FALSE(readers.trouble());
}

// A reader's answer holds no more than this program keeps of a document (documentFileTextBytes
// of text, propertyBytesKept of each property) or of an e-mail (mailTextBytes): a reader
// that answers more is killed, and the document reads as its bytes. One that answers all it
// may is believed.
TEST(ReaderProcesses, BelieveNoAnswerLongerThanWhatIsKept) {
  auto number = [](std::uint32_t n) { return std::string(reinterpret_cast<const char*>(&n), sizeof n); };
  auto field = [&](const std::string& bytes) { return number(static_cast<std::uint32_t>(bytes.size())) + bytes; };
  auto answer = [&](const std::string& text, const std::string& subject, const std::string& told) {
    std::string fields(1, '\1');
    fields += field(text) + field(subject) + field("") + field(told);
    return number(static_cast<std::uint32_t>(fields.size())) + fields;
  };
  const std::string document(documentFileTextBytes, 'x');
  const std::string mail(mailTextBytes, 'x');
  const std::string property(propertyBytesKept, 'x');
  struct Case {
    const char* what;
    std::string answer;
    bool believed;
  };
  const Case cases[] = {
      {"a document's text and property of all that is kept", answer(document, property, ""), true},
      {"an e-mail of all that is kept", answer(mail, "", "u"), true},
      {"a document's text a byte longer", answer(document + "x", "", ""), false},
      {"a property a byte longer", answer("", property + "x", ""), false},
      {"a document's text as long as an e-mail's", answer(mail, "", ""), false},
      {"an e-mail a byte longer", answer(mail + "x", "", "p"), false},
      {"a length of a mebibyte", number(1u << 20), false},
  };
  TempDirectory dir;
  const std::set<pid_t> before = children();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    writeFile(dir.path() / "answer", c.answer);
    const std::string program = dir / "answers";
    writeFile(program, "#!/bin/sh\nprintf r >&3\n/usr/bin/head -c 1 <&3 >/dev/null\n/bin/cat '" +
                           (dir.path() / "answer").string() + "' >&3\nexec /bin/sleep 10\n");
    fs::permissions(program, fs::perms::owner_all);
    ReaderProcesses readers(std::vector<std::string>{program});
    EXPECT_EQ(textThrough(readers, testdata / "subject.odt").has_value(), c.believed);
    EXPECT_EQ(children().size(), before.size() + (c.believed ? 1 : 0)) << "one not believed is killed";
  }
}

}  // namespace
}  // namespace kolp
