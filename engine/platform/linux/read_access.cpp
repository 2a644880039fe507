#include "platform/linux/read_access.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <linux/magic.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <mutex>
#include <optional>

namespace mirt {

namespace {

// In a user namespace a capability applies only to files whose owner maps
// into it, and an enforcing SELinux may refuse what the bits allow.
bool bits_are_final() {
  unsigned long inside = 1, outside = 1, count = 0;
  FILE* map = std::fopen("/proc/self/uid_map", "r");
  if (!map) return false;
  const bool initial = std::fscanf(map, "%lu %lu %lu", &inside, &outside, &count) == 3 && inside == 0 && outside == 0 &&
                       count == 4294967295UL;
  std::fclose(map);
  if (!initial) return false;
  FILE* enforce = std::fopen("/sys/fs/selinux/enforce", "r");
  if (!enforce) return true;
  const bool enforcing = std::fgetc(enforce) == '1';
  std::fclose(enforce);
  return !enforcing;
}

bool overrides_bits() {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
  if (syscall(SYS_capget, &header, data) != 0) return false;
  const unsigned wanted = 1u << CAP_DAC_OVERRIDE | 1u << CAP_DAC_READ_SEARCH;
  return (data[0].effective & wanted) != 0;
}

// Disk file systems whose permission check is the kernel's own over the
// bits that stat shows.
bool local_type(long type) {
  switch (type) {
    case EXT4_SUPER_MAGIC:
    case XFS_SUPER_MAGIC:
    case BTRFS_SUPER_MAGIC:
    case TMPFS_MAGIC:
    case F2FS_SUPER_MAGIC:
      return true;
    default:
      return false;
  }
}

struct ProcessRights {
  uid_t uid;
  bool bits_are_final;
  bool overrides_bits;
};

// What the process is allowed holds while it keeps its user: read once,
// however many file services (one per look-ahead worker) ask.
ProcessRights process_rights() {
  static std::mutex lock;
  static std::optional<ProcessRights> known;
  const uid_t uid = geteuid();
  std::lock_guard<std::mutex> guard(lock);
  if (!known || known->uid != uid) known = ProcessRights{uid, bits_are_final(), overrides_bits()};
  return *known;
}

}  // namespace

ReadAccess::ReadAccess(bool trust_bits) {
  const ProcessRights rights = process_rights();
  bits_are_final_ = trust_bits && rights.bits_are_final;
  overrides_bits_ = rights.overrides_bits;
  uid_ = rights.uid;
}

bool ReadAccess::readable(const char* path, const struct stat& st) {
  if (!S_ISREG(st.st_mode) || bits_settle(path, st)) return true;
  return faccessat(AT_FDCWD, path, R_OK, AT_EACCESS) == 0;
}

bool ReadAccess::bits_settle(const char* path, const struct stat& st) {
  if (!bits_are_final_) return false;
  if (!overrides_bits_ && !(st.st_uid == uid_ && (st.st_mode & S_IRUSR))) return false;
  return local_device(path, st.st_dev);
}

bool ReadAccess::local_device(const char* path, dev_t device) {
  for (int i = 0; i < known_devices_; ++i)
    if (devices_[i].id == device) return devices_[i].local;
  struct statfs fs;
  struct stat again;
  // Remembered only when the path still lies on the device the file's stat
  // named; otherwise the next file on it asks again.
  if (statfs(path, &fs) != 0 || stat(path, &again) != 0 || again.st_dev != device) return false;
  const bool local = local_type(static_cast<long>(fs.f_type));
  if (known_devices_ < kDevices) devices_[known_devices_++] = {device, local};
  return local;
}

}  // namespace mirt
