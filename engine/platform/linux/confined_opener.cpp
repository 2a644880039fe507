#include "platform/linux/confined_opener.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

namespace mirt {

namespace {

constexpr int kDirectoryFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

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
  const std::size_t root = root_.size();
  if (!below_root(path)) {
    if (!slash) return open(".", kDirectoryFlags);
    if (slash == path) return open("/", kDirectoryFlags);
    const std::string parent(path, static_cast<std::size_t>(slash - path));
    return open(parent.c_str(), kDirectoryFlags);
  }
  int fd = open(root_.c_str(), kDirectoryFlags);  // the root itself is the user's choice: it may be a link
  for (const char* next = path + root + 1; fd >= 0 && next < slash;) {
    const char* end = std::strchr(next, '/');
    const std::string component(next, static_cast<std::size_t>(end - next));
    next = end + 1;
    if (component.empty()) continue;  // a doubled separator
    const int child = openat(fd, component.c_str(), kDirectoryFlags | O_NOFOLLOW);
    const int saved = errno;
    close(fd);
    errno = saved;
    fd = child;
  }
  return fd;
}

}  // namespace mirt
