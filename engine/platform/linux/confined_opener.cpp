#include "platform/linux/confined_opener.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

namespace mirt {

namespace {

constexpr int kDirectoryFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

// Takes over the open directory `fd` and gives `rest` beneath it, one
// component at a time, each opened without following a link.
int open_components(int fd, std::string_view rest) {
  while (fd >= 0 && !rest.empty()) {
    const std::size_t end = rest.find('/');
    const std::string component(rest.substr(0, end));
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (component.empty()) continue;  // a doubled separator
    const int child = openat(fd, component.c_str(), kDirectoryFlags | O_NOFOLLOW);
    const int saved = errno;
    close(fd);
    errno = saved;
    fd = child;
  }
  return fd;
}

}  // namespace

bool ConfinedOpener::below_root(const char* path) const {
  const std::size_t root = root_.size();
  return root > 0 && std::strncmp(path, root_.c_str(), root) == 0 && path[root] == '/' && path[root + 1] != '\0';
}

bool ConfinedOpener::covers(const char* path) const {
  if (root_.empty()) return false;
  return below_root(path) || std::string_view(path).substr(0, std::string_view(path).find_last_not_of('/') + 1) ==
                                 std::string_view(root_).substr(0, root_.find_last_not_of('/') + 1);
}

int ConfinedOpener::open_parent(const char* path, const char** name) const {
  const char* slash = std::strrchr(path, '/');
  *name = slash ? slash + 1 : path;
  if (**name == '\0') *name = ".";  // a path ending in a separator names the directory itself
  if (!below_root(path)) {
    if (!slash) return open(".", kDirectoryFlags);
    if (slash == path) return open("/", kDirectoryFlags);
    const std::string parent(path, static_cast<std::size_t>(slash - path));
    return open(parent.c_str(), kDirectoryFlags);
  }
  const char* rest = path + root_.size() + 1;
  return open_below(slash > rest ? std::string(rest, static_cast<std::size_t>(slash - rest)) : std::string());
}

int ConfinedOpener::open_directory(const char* path) const {
  if (!below_root(path)) return open(path, kDirectoryFlags);
  return open_below(path + root_.size() + 1);
}

int ConfinedOpener::open_below(const std::string& rest) const {
  const int root = open(root_.c_str(), kDirectoryFlags);  // the root itself is the user's choice: it may be a link
  if (root < 0 || rest.empty() || without_openat2_.load(std::memory_order_relaxed)) return open_components(root, rest);
  struct open_how how {};
  how.flags = kDirectoryFlags;
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS;
  const int fd = static_cast<int>(syscall(SYS_openat2, root, rest.c_str(), &how, sizeof how));
  const int saved = errno;
  // EAGAIN: a rename raced a ".." the kernel could not vouch for, which the
  // walk settles step by step. EXDEV, a way out of the root, stays refused.
  if (fd < 0 && (saved == ENOSYS || saved == EPERM || saved == EAGAIN)) {
    if (saved == ENOSYS || saved == EPERM) without_openat2_.store(true, std::memory_order_relaxed);
    return open_components(root, rest);
  }
  close(root);
  errno = saved;
  return fd;
}

}  // namespace mirt
