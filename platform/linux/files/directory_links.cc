#include "platform/linux/files/directory_links.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>

namespace kolp {

namespace {

// As many links of links as the kernel itself follows before it gives up on a loop.
constexpr int mostLinksFollowed = 40;

bool sameEntity(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The text of a symbolic link; nothing when it is none or its text does not fit a path.
std::optional<std::string> linkText(int directoryFd, const std::string& link) {
  std::array<char, 4096> text;
  ssize_t length = ::readlinkat(directoryFd, link.c_str(), text.data(), text.size());
  if (length <= 0 || static_cast<std::size_t>(length) == text.size()) return std::nullopt;
  return std::string(text.data(), static_cast<std::size_t>(length));
}

// The name within this directory that a link's text leads to: the text itself when it names
// no directory, else its last part, if the directory it names (opened as a path only, and
// never read) is this directory, whichever way the text gets there ("/home/ann/docs/",
// "../docs/", "./", "sub/../").
std::optional<std::string> nameHere(int directoryFd, const struct stat& here, const std::string& text) {
  std::size_t slash = text.rfind('/');
  if (slash == std::string::npos) return text;
  std::string name = text.substr(slash + 1);
  if (name.empty() || name == "." || name == "..") return std::nullopt;
  std::string directory = slash == 0 ? "/" : text.substr(0, slash);
  int fd = ::openat(directoryFd, directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat info {};
  bool isHere = ::fstat(fd, &info) == 0 && sameEntity(info, here);
  ::close(fd);
  if (!isHere) return std::nullopt;
  return name;
}

}  // namespace

std::optional<LinkedFile> linkedFile(int directoryFd, const std::string& link) {
  struct stat here {};
  if (::fstat(directoryFd, &here) != 0) return std::nullopt;
  std::string entry = link;
  for (int followed = 0; followed < mostLinksFollowed; ++followed) {
    std::optional<std::string> text = linkText(directoryFd, entry);
    if (!text) return std::nullopt;
    std::optional<std::string> name = nameHere(directoryFd, here, *text);
    if (!name) return std::nullopt;
    LinkedFile found{*name, {}};
    if (::fstatat(directoryFd, name->c_str(), &found.info, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
    if (S_ISREG(found.info.st_mode)) return found;
    if (!S_ISLNK(found.info.st_mode)) return std::nullopt;
    entry = *name;  // a link to another link of this directory
  }
  return std::nullopt;
}

}  // namespace kolp
