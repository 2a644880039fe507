#include <fcntl.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/medium.h"

namespace mirt {

namespace {

// A FUSE driver killed or a share's connection lost (ENOTCONN, and
// ECONNABORTED for the calls under way then), a device detached (ENODEV,
// ENXIO), a socket shut (ESHUTDOWN), a file system shut down after its
// device failed (EIO, which a bad sector gives as well).
constexpr int kGoneErrors[] = {ENOTCONN, ECONNABORTED, ENODEV, ENXIO, ESHUTDOWN, EIO};

bool gone_error(int errnum) {
  for (const int gone : kGoneErrors)
    if (errnum == gone) return true;
  return false;
}

std::string reason_of(int errnum) {
  char buffer[256];
  return strerror_r(errnum, buffer, sizeof buffer);
}

}  // namespace

bool may_be_gone(std::string_view failure, std::string* reason) {
  for (const int gone : kGoneErrors) {
    *reason = reason_of(gone);
    if (failure.find("): " + *reason) != std::string_view::npos) return true;
  }
  reason->clear();
  return false;
}

bool medium_gone(const std::string& root, std::string* reason) {
  // The opening asks the driver itself (a cached look at the root would
  // not), and a shut-down XFS refuses it; FUSE answers statfs only through
  // its driver.
  int failed = 0;
  const int fd = open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    failed = errno;
  } else {
    struct statfs st;
    if (fstatfs(fd, &st) != 0) failed = errno;
    close(fd);
  }
  if (!gone_error(failed)) return false;
  *reason = reason_of(failed);
  return true;
}

}  // namespace mirt
