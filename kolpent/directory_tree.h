#pragma once
// The directories of a tree that kolpent catalogs in one run: the top directory and every
// directory below it, in the order their count lines are told. A directory whose name begins
// with a dot is left out with everything below it, as DOS left hidden entries out of a
// listing (.git, .cache, .Trash-1000). A symbolic link is never followed, so a link to a
// directory is no directory of the tree, and the walk cannot leave the tree through one.
//
// The order is the one `find TREE -name '.?*' -prune -o -type d -print | LC_ALL=C sort` gives:
// a directory before what lies below it, the directories of one parent in the byte order of
// their names. It depends on nothing but the names, so a script may rely on it.
//
// Mount points are crossed: a disk of old letters mounted inside the tree is part of it, as
// it is for find and grep -r. A directory met a second time on the way down (a bind mount of
// one of its own parents) is not walked again, so no walk is endless.

#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kolp {

// One directory of the tree: its path (the tree's own path, then "/" and the names on the
// way down), and, when its entries cannot be read, why (errno's words); what lies below such
// a directory is not walked.
struct TreeDirectory {
  std::string path;
  std::optional<std::string> failure;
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
  // A directory given whose subdirectories are still to be given: their names, in the order
  // they are given (last first, so that the next is taken from the back), and the directory
  // open to find them by.
  struct Level {
    std::string path;
    int fd;
    dev_t device;
    ino_t inode;
    std::vector<std::string> subdirectories;
  };
  // Opens the directory at `name` within the level above (or `path` itself at the top) and
  // reads the names of its subdirectories; gives it, with its failure if it cannot be read.
  TreeDirectory enter(const std::string& path, int parentFd, const std::string& name);
  // Whether the directory is one on the way down already.
  bool onTheWay(dev_t device, ino_t inode) const;

  std::string top_;
  bool begun_ = false;
  std::vector<Level> levels_;
};

}  // namespace kolp
