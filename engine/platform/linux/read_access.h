#pragma once
// Whether a regular file can be opened for reading now, for the same-file
// test. Asking the kernel costs a system call per file, and a no-change run
// asks it for every file on both sides, so the answer is taken from the
// file's own metadata wherever the permission bits settle it: a caller whose
// capabilities override them, or the file's owner with the read bit (an
// access list never narrows the owner's bits). Anything else, and every file
// on a network or user-space file system whose server may refuse what the
// bits allow, is left to faccessat.

#include <sys/stat.h>
#include <sys/types.h>

namespace mirt {

class ReadAccess {
 public:
  // Without trust_bits every answer is the kernel's.
  explicit ReadAccess(bool trust_bits);
  bool readable(const char* path, const struct stat& st);

 private:
  bool bits_settle(const char* path, const struct stat& st);
  bool local_device(const char* path, dev_t device);

  bool bits_are_final_;  // no user namespace or security module second-guesses them
  bool overrides_bits_;
  uid_t uid_;
  struct Device {
    dev_t id;
    bool local;
  };
  static constexpr int kDevices = 4;
  Device devices_[kDevices] = {};
  int known_devices_ = 0;
};

}  // namespace mirt
