#include "platform/posix/directory_handles.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <string_view>
#include <utility>

namespace mirt {

DirectoryHandles::~DirectoryHandles() { clear(); }

void DirectoryHandles::clear() {
  for (Slot& slot : slots_) {
    if (slot.fd >= 0) close(slot.fd);
    slot = Slot{};
  }
}

int DirectoryHandles::directory_of(const char* path, const char** name) {
  *name = path;
  const char* slash = std::strrchr(path, '/');
  if (!slash || slash == path || slash[1] == '\0') return AT_FDCWD;
  const std::string_view dir(path, static_cast<std::size_t>(slash - path));
  Slot* oldest = &slots_[0];
  for (Slot& slot : slots_) {
    if (slot.fd >= 0 && slot.dir == dir) {
      slot.used = ++clock_;
      *name = slash + 1;
      return slot.fd;
    }
    if (slot.used < oldest->used) oldest = &slot;
  }
  std::string opened(dir);
  const int fd = open(opened.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return AT_FDCWD;
  if (oldest->fd >= 0) close(oldest->fd);
  *oldest = Slot{std::move(opened), fd, ++clock_};
  *name = slash + 1;
  return fd;
}

}  // namespace mirt
