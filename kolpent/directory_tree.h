#pragma once
// The directories of a tree that kolpent catalogs in one run: the top directory and every
// directory below it, in the order their count lines are told. A directory whose name begins
// with a dot is left out with everything below it, as DOS left hidden entries out of a
// listing (.git, .cache, .Trash-1000). A symbolic link is never followed, so a link to a
// directory is no directory of the tree, and the walk cannot leave the tree through one.
//
// The order is the one `find TREE -name '.?*' -prune -o -type d -print | LC_ALL=C sort` gives:
// the paths in the byte order of their bytes, so a directory comes before what lies below it,
// and "1987 old" (a blank sorts before "/") between "1987" and "1987/spring". It depends on
// nothing but the names, so a script may rely on it.
//
// Mount points are crossed: a disk of old letters mounted inside the tree is part of it, as
// it is for find and grep -r. A directory met a second time on the way down (a bind mount of
// one of its own parents) is not walked again, so no walk is endless.

#include <sys/types.h>

#include <memory>
#include <optional>
#include <queue>
#include <string>
#include <utility>
#include <vector>

namespace kolp {

// One directory of the tree: its path (the tree's own path, then "/" and the names on the
// way down), and, when its entries cannot be read, why (errno's words); what lies below such
// a directory is not walked. `metBefore` tells a directory that is one of those above it,
// met again (a bind mount of it there): it is not walked, nor cataloged again, and `failure`
// says so.
struct TreeDirectory {
  std::string path;
  std::optional<std::string> failure;
  bool metBefore = false;
  bool operator==(const TreeDirectory&) const = default;
};

class DirectoryTree {
 public:
  // The walk of the tree at `top`, which is given first even when it cannot be read.
  explicit DirectoryTree(std::string top);
  ~DirectoryTree();
  DirectoryTree(const DirectoryTree&) = delete;
  DirectoryTree& operator=(const DirectoryTree&) = delete;

  // The next directory of the walk; nothing once every one has been given.
  std::optional<TreeDirectory> next();

 private:
  // A directory given, open to find its subdirectories by while any of them is still to be
  // given, and the one above it.
  struct Opened {
    Opened(int fd, dev_t device, ino_t inode, std::shared_ptr<const Opened> above)
        : fd(fd), device(device), inode(inode), above(std::move(above)) {}
    ~Opened();
    Opened(const Opened&) = delete;
    Opened& operator=(const Opened&) = delete;
    int fd;
    dev_t device;
    ino_t inode;
    std::shared_ptr<const Opened> above;
  };
  // A subdirectory found and not given yet.
  struct Pending {
    std::string path;
    std::string name;
    std::shared_ptr<const Opened> parent;
  };
  // The pending subdirectory of the smallest path first.
  struct LaterPath {
    bool operator()(const Pending& a, const Pending& b) const { return a.path > b.path; }
  };
  // Opens the directory at `name` within `parent` (or `path` itself at the top) and reads the
  // names of its subdirectories, which are then pending; gives it, with its failure if it
  // cannot be read.
  TreeDirectory enter(const std::string& path, const std::shared_ptr<const Opened>& parent, const std::string& name);

  std::string top_;
  bool begun_ = false;
  std::priority_queue<Pending, std::vector<Pending>, LaterPath> pending_;
};

}  // namespace kolp
