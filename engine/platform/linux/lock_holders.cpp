#include "platform/linux/lock_holders.h"

#include <fcntl.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdio>
#include <sstream>
#include <string>

namespace mirt {

pid_t flock_holder(std::string_view listing, dev_t device, ino_t inode, pid_t self) {
  std::istringstream lines{std::string(listing)};
  for (std::string line; std::getline(lines, line);) {
    // "1: FLOCK  ADVISORY  WRITE 4711 fe:00:10954729 0 EOF", a waiter's with
    // "->" before its kind; the device's numbers are hexadecimal.
    std::istringstream fields(line);
    std::string id, kind, mode, access, where;
    long pid = 0;
    if (!(fields >> id >> kind >> mode >> access >> pid >> where) || kind != "FLOCK") continue;
    unsigned major_number = 0, minor_number = 0;
    unsigned long long number = 0;
    if (std::sscanf(where.c_str(), "%x:%x:%llu", &major_number, &minor_number, &number) != 3) continue;
    if (makedev(major_number, minor_number) == device && number == inode && pid != self && pid > 0)
      return static_cast<pid_t>(pid);
  }
  return 0;
}

pid_t flock_holder(dev_t device, ino_t inode) {
  const int fd = open("/proc/locks", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  std::string listing;
  char buffer[65536];
  ssize_t got;
  while ((got = read(fd, buffer, sizeof buffer)) > 0) listing.append(buffer, static_cast<std::size_t>(got));
  close(fd);
  return flock_holder(listing, device, inode, getpid());
}

}  // namespace mirt
