#include "platform/linux/files/directory_changes.h"

#include <linux/magic.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <climits>
#include <cerrno>
#include <cstddef>
#include <string>

#include "platform/host_names.h"

namespace kolp {

namespace {

// The file systems whose files change only through this kernel, so that every change of a
// file of the directory goes through the queue. Network and user-space file systems, and
// overlays whose lower layers may change beneath them, are looked up by name instead.
bool changesOnlyHere(int directoryFd) {
  struct statfs system {};
  if (::fstatfs(directoryFd, &system) != 0) return false;
  switch (static_cast<unsigned long>(system.f_type)) {
    case EXT4_SUPER_MAGIC:  // ext2, ext3 and ext4
    case XFS_SUPER_MAGIC:
    case BTRFS_SUPER_MAGIC:
    case TMPFS_MAGIC:
      return true;
    default:
      return false;
  }
}

// Every change that can make a name lead to another file or a file hold other bytes. A file
// with no name in the directory (the report, until it is complete) queues nothing: its
// writes would cost a change in the queue for each block and a read at the next take.
constexpr std::uint32_t watched = IN_MODIFY | IN_ATTRIB | IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                  IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR | IN_EXCL_UNLINK;

// Past this many names changed, remembering each costs more than it saves.
constexpr std::size_t namesRemembered = 4096;

}  // namespace

std::unique_ptr<DirectoryChanges> DirectoryChanges::watch(int directoryFd) {
  if (directoryFd < 0 || !changesOnlyHere(directoryFd)) return nullptr;
  int queue = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (queue < 0) return nullptr;
  // The directory the descriptor holds, whatever its path has become since it was opened.
  const std::string held = "/proc/self/fd/" + std::to_string(directoryFd);
  if (::inotify_add_watch(queue, held.c_str(), watched) < 0) {
    ::close(queue);
    return nullptr;
  }
  return std::unique_ptr<DirectoryChanges>(new DirectoryChanges(queue));
}

DirectoryChanges::~DirectoryChanges() { ::close(queueFd_); }

void DirectoryChanges::look() {
  const std::uint64_t thisLook = ++looksBegun_;
  // Most looks find the queue empty: telling that costs less than a read that finds nothing.
  int queued = 0;
  if (::ioctl(queueFd_, FIONREAD, &queued) != 0 || queued > 0) readQueue(thisLook);
  looksDone_.store(thisLook, std::memory_order_release);
}

// A read hands out as many of the events queued as the buffer holds, so one that leaves room
// for the longest event has emptied the queue as it stood: most looks are one read.
void DirectoryChanges::readQueue(std::uint64_t thisLook) {
  constexpr std::size_t longestEvent = sizeof(inotify_event) + NAME_MAX + 1;
  alignas(inotify_event) char buffer[4 * longestEvent];
  for (;;) {
    const ssize_t got = ::read(queueFd_, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && errno == EAGAIN) return;
    if (got <= 0) {
      ended_ = true;  // a queue that cannot be read tells nothing more
      return;
    }
    for (ssize_t at = 0; at < got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      note(event->mask, event->len > 0 ? std::string_view(event->name) : std::string_view(), thisLook);
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
    if (sizeof buffer - static_cast<std::size_t>(got) >= longestEvent) return;
  }
}

void DirectoryChanges::note(std::uint32_t mask, std::string_view name, std::uint64_t look) {
  if (mask & (IN_DELETE_SELF | IN_IGNORED | IN_UNMOUNT)) {
    ended_ = true;
  } else if ((mask & IN_Q_OVERFLOW) || name.empty() || changedAt_.size() >= namesRemembered) {
    // Events lost, or the directory itself changed (its permissions, say), or too many names.
    everythingChangedAt_ = look;
    changedAt_.clear();
  } else {
    changedAt_[withLetters(name, true)] = look;
    lastChangeAt_ = look;
  }
}

bool DirectoryChanges::changedSince(std::uint64_t moment, std::string_view name) const {
  auto found = changedAt_.find(withLetters(name, true));
  return found != changedAt_.end() && found->second > moment;
}

bool DirectoryChanges::unchangedSince(std::uint64_t moment, std::string_view entry, std::string_view listed) {
  look();
  if (ended_ || everythingChangedAt_ > moment) return false;
  return lastChangeAt_ <= moment || (!changedSince(moment, entry) && !changedSince(moment, listed));
}

}  // namespace kolp
