#pragma once
// What has changed in one directory since a moment of the pass, as the kernel's inotify queue
// of the directory tells it. A change made through a name of the directory (a write, a
// truncation, new permissions or times, a name made, removed or renamed) is queued by the
// very call that makes it, so one look at the queue when the pass takes a document read
// ahead shows every change made before the look, at the cost of one read that finds the
// queue empty, where looking the document up again by its name costs a search of the
// directory.
//
// What the queue cannot show is left to that look-up: files of a file system that other
// machines or a user-space server may change (NFS, SMB, FUSE, ...), which are not watched at
// all; and a file with other names elsewhere, or opened through a link, whose changes may be
// queued under another directory or another name (the caller knows those: see
// StartedOpen::onlyName).

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

namespace kolp {

class DirectoryChanges {
 public:
  // Watches the directory open under `directoryFd` (which stays the caller's). Nothing when
  // its changes cannot all be seen so: a file system not known to be changed only through
  // this kernel, or no inotify instance or watch to be had (their limits are the user's).
  static std::unique_ptr<DirectoryChanges> watch(int directoryFd);
  ~DirectoryChanges();
  DirectoryChanges(const DirectoryChanges&) = delete;
  DirectoryChanges& operator=(const DirectoryChanges&) = delete;

  // A moment to look back to later: the looks at the queue done so far; any thread. Taken
  // before a file's status is, it makes every change made after that status was taken count
  // as a change since the moment, and so does any change the queue held then.
  std::uint64_t now() const { return looksDone_.load(std::memory_order_acquire); }

  // For the pass's thread: looks at the queue, then tells whether no name of the directory
  // spelt like `entry` or `listed` in any letter case (the entry the document was read from,
  // and the spelling the listing gives it, whose appearing could lead the name elsewhere) has
  // changed since `moment`, nor the directory as a whole.
  bool unchangedSince(std::uint64_t moment, std::string_view entry, std::string_view listed);

 private:
  explicit DirectoryChanges(int queueFd) : queueFd_(queueFd) {}
  // Reads the queue empty, stamping what it holds with the number of this look: a change
  // stamped later than a moment was met by a look that had not ended when the moment was
  // taken.
  void look();
  void readQueue(std::uint64_t thisLook);
  void note(std::uint32_t mask, std::string_view name, std::uint64_t look);
  bool changedSince(std::uint64_t moment, std::string_view name) const;

  int queueFd_;
  std::uint64_t looksBegun_ = 0;          // the pass's thread only
  std::atomic<std::uint64_t> looksDone_{0};
  // The last look that met a change of a name, by the name in capitals. Bounded: past a
  // few thousand names the directory counts as changed as a whole, and they are forgotten.
  std::unordered_map<std::string, std::uint64_t> changedAt_;
  std::uint64_t everythingChangedAt_ = 0;  // 0: never
  std::uint64_t lastChangeAt_ = 0;         // of any name: none since a later moment
  bool ended_ = false;  // the directory went, or the watch did: everything counts as changed
};

}  // namespace kolp
