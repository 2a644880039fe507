#pragma once
// Who holds a flock: the kernel lists every lock in /proc/locks with the
// holder's process id and the device and inode of what it locks, so a run
// that finds its destination taken can name the run that took it.

#include <sys/types.h>

#include <string_view>

namespace mirt {

// The process id of a FLOCK lock that `listing`, a text of /proc/locks, shows
// on inode `inode` of device `device`, held by a process other than `self`;
// 0 when none is listed. A process still waiting for a lock holds none.
pid_t flock_holder(std::string_view listing, dev_t device, ino_t inode, pid_t self);

// The same for this process, as /proc/locks reads now.
pid_t flock_holder(dev_t device, ino_t inode);

}  // namespace mirt
