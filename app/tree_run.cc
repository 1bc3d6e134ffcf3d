#include "app/tree_run.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "app/pass_files.h"
#include "app/program_run.h"
#include "kolpent/directory_tree.h"
#include "kolpent/kolpent_host.h"
#include "platform/linux/batch/batch_lines.h"
#include "platform/linux/batch/declining_keyboard.h"
#include "platform/linux/batch/no_printer_port.h"
#include "platform/linux/batch/pass_counts.h"
#include "platform/linux/documents/reader_processes.h"
#include "platform/linux/files/leftover_sweep.h"
#include "platform/linux/process/end_signals.h"
#include "platform/linux/process/system_clock.h"
#include "platform/linux/read_ahead/read_ahead_workers.h"

namespace kolp {

namespace {

// The lines of a directory that ended before those ahead of it in the walk wait for them, but
// the passes begin no directory this far ahead of the first one whose lines are still to be
// told: what waits stays small whatever the size of the tree.
constexpr std::size_t farthestAhead = 1024;

void writeAll(std::FILE* stream, std::string_view bytes) {
  std::fwrite(bytes.data(), 1, bytes.size(), stream);
}

// What a directory's run tells once it is over, in the order it told it, and how it ended.
struct DirectoryEnd {
  struct Line {
    bool error;
    std::string text;  // with its line end
  };
  std::vector<Line> lines;
  bool failed = false;
  bool cataloged = false;
  std::int64_t filesIndexed = 0;
  void tell(bool error, std::string text) {
    if (!text.empty()) lines.push_back({error, std::move(text)});
  }
};

void sweepLeftoversOf(const std::string& directory) {
  const int directoryFd = ::open(directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (directoryFd < 0) return;
  sweepLeftovers(directoryFd, {"CATALOG", "DIRLIST"});
  ::close(directoryFd);
}

// The read-ahead of one directory's pass: a share of the window of the whole run, so that the
// documents all the passes under way hold open stay within what the whole run may hold.
std::optional<ReadAheadSettings> shareOf(const std::optional<ReadAheadSettings>& whole, int passes) {
  if (!whole) return std::nullopt;
  ReadAheadSettings share = *whole;
  share.window = std::max<std::size_t>(2, whole->window / static_cast<std::size_t>(std::max(passes, 1)));
  share.batch = std::clamp<std::size_t>(share.window / 16, 1, whole->batch);
  return share;
}

class TreeRun {
 public:
  explicit TreeRun(const TreeRunSettings& settings)
      : settings_(settings),
        signals_(InterruptSignal::endsRun),
        readers_(readerPlaces(), signals_.endDescriptor()),
        passShare_(shareOf(settings.readAhead, settings.passes)),
        progress_(settings.progress, settings.err),
        walk_(settings.tree) {
    if (settings.readAhead) {
      // The documents all the passes read ahead hold their files open: the table of open
      // files is grown for them while the run is one thread.
      reserveOpenFiles(*settings.readAhead);
      workers_.emplace(settings.readAhead->workers, settings.readAhead->ownTables);
    }
  }

  int run();

 private:
  // A thread that runs passes: the directory at hand, and its count of files indexed so far.
  struct PassThread {
    std::thread thread;
    std::optional<std::size_t> atHand;  // under the lock
    std::string atHandPath;
    std::atomic<std::int32_t> filesIndexed{0};
  };

  // Under the lock: one more thread of passes; false when the host gives none.
  bool startPass();
  void runPasses(PassThread& pass);
  DirectoryEnd catalog(const TreeDirectory& directory, std::atomic<std::int32_t>& filesIndexed);
  // Under the lock: the walk taken as far as the passes need it now.
  void walkOn(std::unique_lock<std::mutex>& lock);
  // Under the lock: the lines of every directory whose turn it is, told.
  void tellDone(std::unique_lock<std::mutex>& lock);
  void showProgress();
  int endStatus();

  const TreeRunSettings& settings_;
  EndSignals signals_;
  std::optional<ReadAheadWorkers> workers_;
  ReaderProcesses readers_;
  std::optional<ReadAheadSettings> passShare_;
  ProgressLine progress_;
  bool progressShown_ = false;
  std::int64_t progressShownMs_ = 0;
  DirectoryTree walk_;  // the telling thread's

  std::mutex mutex_;
  std::condition_variable toBegin_;  // for the passes: a directory to begin, or the end
  std::condition_variable changed_;  // for the telling thread: a directory begun or ended
  std::deque<std::pair<std::size_t, TreeDirectory>> toDo_;  // walked, not begun
  std::map<std::size_t, DirectoryEnd> done_;                // ended, not told
  std::vector<std::unique_ptr<PassThread>> passes_;
  std::size_t walked_ = 0;  // the number the next directory walked gets
  std::size_t told_ = 0;    // the number of the next directory to tell the lines of
  bool walkOver_ = false;
  bool ending_ = false;     // a signal asked the run to end: nothing more is begun
  bool passesStop_ = false;
  int idlePasses_ = 0;          // waiting for a directory to begin
  bool threadsRefused_ = false;  // the host gave no more threads
  std::int64_t cataloged_ = 0;
  std::int64_t filesOfCataloged_ = 0;
  bool anyFailed_ = false;
};

int TreeRun::run() {
  std::unique_lock<std::mutex> lock(mutex_);
  if (!startPass()) {
    settings_.err(errorLineStart("kolpent", settings_.tree) + "cannot start a thread to catalog by: " +
                  std::strerror(EAGAIN) + "\n");
    return 1;
  }
  for (;;) {
    if (signals_.endRequested() && !ending_) {
      // Walked and not begun: those have the highest numbers, and none of them is told.
      ending_ = true;
      walked_ -= toDo_.size();
      toDo_.clear();
    }
    walkOn(lock);
    tellDone(lock);
    if ((walkOver_ || ending_) && told_ == walked_) break;
    showProgress();
    changed_.wait_for(lock, std::chrono::milliseconds(ProgressDisplay::intervalMs));
  }
  passesStop_ = true;
  toBegin_.notify_all();
  lock.unlock();
  for (std::unique_ptr<PassThread>& pass : passes_) pass->thread.join();
  progress_.clear();
  return endStatus();
}

// The passes take no signal, which reach the thread that tells the lines; it looks at the
// end request at least ten times a second, and the passes at each listing line. They are
// started as the walk finds work for them, so a small tree costs few threads; a machine that
// gives fewer threads than asked for gets the passes of those it gives.
bool TreeRun::startPass() {
  sigset_t every;
  sigset_t previous;
  ::sigfillset(&every);
  ::pthread_sigmask(SIG_BLOCK, &every, &previous);
  auto pass = std::make_unique<PassThread>();
  try {
    pass->thread = std::thread([this, thread = pass.get()] { runPasses(*thread); });
    passes_.push_back(std::move(pass));
  } catch (const std::system_error&) {
    threadsRefused_ = true;
  }
  ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  return !threadsRefused_;
}

void TreeRun::runPasses(PassThread& pass) {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    ++idlePasses_;
    toBegin_.wait(lock, [this] { return passesStop_ || !toDo_.empty(); });
    --idlePasses_;
    if (toDo_.empty()) return;
    auto [number, directory] = std::move(toDo_.front());
    toDo_.pop_front();
    pass.atHand = number;
    pass.atHandPath = directory.path;
    changed_.notify_one();  // the walk may go on
    lock.unlock();
    DirectoryEnd end = catalog(directory, pass.filesIndexed);
    lock.lock();
    if (end.cataloged) {
      ++cataloged_;
      filesOfCataloged_ += end.filesIndexed;
    }
    done_.emplace(number, std::move(end));
    pass.atHand.reset();
    pass.filesIndexed = 0;
    changed_.notify_one();
  }
}

// A walk's directory is read while the passes work on the ones before it; the walk keeps a
// directory or two ahead of each pass.
void TreeRun::walkOn(std::unique_lock<std::mutex>& lock) {
  while (!walkOver_ && !ending_ && toDo_.size() < 2 * passes_.size() && walked_ - told_ < farthestAhead) {
    lock.unlock();
    std::optional<TreeDirectory> directory = walk_.next();
    lock.lock();
    if (!directory) {
      walkOver_ = true;
      break;
    }
    toDo_.emplace_back(walked_++, std::move(*directory));
    if (idlePasses_ == 0 && passes_.size() < static_cast<std::size_t>(settings_.passes) && !threadsRefused_) {
      startPass();
    }
    toBegin_.notify_one();
  }
}

void TreeRun::tellDone(std::unique_lock<std::mutex>& lock) {
  for (auto next = done_.find(told_); next != done_.end(); next = done_.find(told_)) {
    DirectoryEnd end = std::move(next->second);
    done_.erase(next);
    ++told_;
    anyFailed_ = anyFailed_ || end.failed;
    lock.unlock();
    progress_.clear();
    for (const DirectoryEnd::Line& line : end.lines) {
      (line.error ? settings_.err : settings_.out)(line.text);
    }
    lock.lock();
  }
}

// The directory at hand is the one whose lines are told next, of those under way.
void TreeRun::showProgress() {
  if (settings_.progress == ProgressLineKind::none) return;
  const std::int64_t now = monotonicMs();
  if (progressShown_ && now - progressShownMs_ < ProgressDisplay::intervalMs) return;
  progressShown_ = true;
  progressShownMs_ = now;
  std::int64_t files = filesOfCataloged_;
  const PassThread* atHand = nullptr;
  for (const std::unique_ptr<PassThread>& pass : passes_) {
    files += pass->filesIndexed.load(std::memory_order_relaxed);
    if (pass->atHand && (atHand == nullptr || *pass->atHand < *atHand->atHand)) atHand = pass.get();
  }
  progress_.show(treeProgressLine(cataloged_, files, atHand ? atHand->atHandPath : std::string()));
}

int TreeRun::endStatus() {
  bool failed = anyFailed_;
  if (std::optional<std::string> trouble = readers_.trouble()) {
    settings_.err(errorLineStart("kolpent", settings_.tree) + *trouble + "\n");
    failed = true;
  }
  if (const int signal = signals_.endSignal(); signal != 0) {
    settings_.err(treeEndedLine(settings_.tree, signalName(signal), cataloged_) + "\n");
    return 128 + signal;
  }
  return failed ? 1 : 0;
}

// A directory is listed and cataloged as kolpent --batch DIR and the kolp it starts do it,
// but that the lines begin with "kolpent: ", the program that tells them, and the reader
// program's trouble, which the passes share, is told once for the tree.
DirectoryEnd TreeRun::catalog(const TreeDirectory& directory, std::atomic<std::int32_t>& filesIndexed) {
  DirectoryEnd end;
  const std::string& label = directory.path;
  const std::string errorStart = errorLineStart("kolpent", label);
  if (directory.metBefore) {
    end.tell(true, errorStart + *directory.failure + "\n");
    return end;
  }
  std::string listing;
  try {
    const ScannedDirectory scanned = scanDirectory(label);
    std::optional<std::string> note;
    listing = listInto(label, scanned, note);
    if (note) end.tell(true, failureLine(*note, label) + "\n");
  } catch (const KolpentFailure& failure) {
    end.tell(true, failureLine(failure.message, label) + "\n");
    end.failed = true;
    return end;
  }
  // What killed runs left beside CATALOG and DIRLIST goes here, on the pass's own thread, as
  // kolp's run sweeps it beside its pass: the directory is swept as it would be.
  sweepLeftoversOf(label);
  PendingListing pending(label, listing);
  ProgramState state;
  DecliningKeyboard keyboard(signals_);
  PassCounts display(state, filesIndexed);
  NoPrinterPort printer;
  PassFilesSettings files;
  files.directory = label;
  files.endDescriptor = signals_.endDescriptor();
  files.listing = &pending;
  files.readAhead = passShare_;
  files.sharedWorkers = workers_ ? &*workers_ : nullptr;
  files.sharedReaders = &readers_;
  files.sweepLeftovers = false;
  Ended ended;
  runWith(display, keyboard, printer, state, std::move(files), ended);
  ended.signal = keyboard.endSignal();
  ended.readerTrouble.reset();
  end.tell(false, countLineAfter(ended, label));
  end.tell(true, linesAfter(ended, errorStart));
  end.failed = ended.outcome.end == EndKind::fatal;
  end.cataloged = ended.outcome.end == EndKind::normal;
  end.filesIndexed = ended.outcome.filesIndexed;
  return end;
}

}  // namespace

// A directory's pass waits on the disk at its ends (the listing and the catalog made durable,
// then renamed), which the passes of other directories fill: four passes a worker. Measured
// over 2,041 directories of 50 documents, warm (docs/performance.md, "A tree in one run").
TreeRunSettings programsTreeRun(const std::string& tree) {
  constexpr int passesAWorker = 4;
  TreeRunSettings settings;
  settings.tree = tree;
  settings.out = [](std::string_view bytes) {
    writeAll(stdout, bytes);
    std::fflush(stdout);  // each count line as it is told, so that a script follows the run
  };
  settings.err = [](std::string_view bytes) { writeAll(stderr, bytes); };
  settings.progress = progressLineKind();
  const char* setting = std::getenv("KOLP_READ_AHEAD");
  // As many workers as one pass's read-ahead has, one a processor, eight at most.
  const std::optional<ReadAheadSettings> alone = readAheadSettings(nullptr);
  settings.passes = passesAWorker * (alone ? alone->workers : 1);
  settings.readAhead = readAheadSettings(setting, static_cast<std::size_t>(settings.passes));
  return settings;
}

int catalogTree(const TreeRunSettings& settings) {
  TreeRun run(settings);
  return run.run();
}

int runKolpentProgram(int argc, char** argv) {
  return runKolpent(argc, argv, [](const std::string& tree) { return catalogTree(programsTreeRun(tree)); });
}

}  // namespace kolp
