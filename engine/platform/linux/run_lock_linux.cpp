#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/linux/lock_holders.h"
#include "platform/linux/system_error.h"
#include "platform/run_lock.h"

namespace mirt {

namespace {

// flock needs a descriptor that reads; O_PATH ones refuse it (EBADF).
constexpr int kLockFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK;

// The destination with an exclusive flock, every directory above it with a
// shared one: shared locks coexist, so runs into siblings do, and an
// exclusive one conflicts with a shared one either way, so a run inside the
// destination or around it finds a lock taken. The kernel drops each lock
// when the run's descriptors close, at its end or its death.
class HeldDirectories : public RunLock {
 public:
  ~HeldDirectories() override {
    for (const int fd : fds_) close(fd);
  }
  void keep(int fd) { fds_.push_back(fd); }

 private:
  std::vector<int> fds_;
};

enum class Attempt { locked, taken, unlockable };

// A holder can let go between the refused lock and the look at
// /proc/locks: the lock is then tried again, a bounded number of times.
constexpr int kAttempts = 3;

// Locks `fd` (LOCK_EX or LOCK_SH) without waiting. Only EWOULDBLOCK means
// that another run holds it, *holder then its process (0 when the listing
// does not tell); any other errno is a medium that cannot lock, in *error.
Attempt try_lock(int fd, int how, pid_t* holder, int* error) {
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    if (flock(fd, how | LOCK_NB) == 0) return Attempt::locked;
    if (errno != EWOULDBLOCK) {
      *error = errno;
      return Attempt::unlockable;
    }
    struct stat st;
    if (fstat(fd, &st) == 0 && (*holder = flock_holder(st.st_dev, st.st_ino)) != 0) return Attempt::taken;
  }
  *holder = 0;
  return Attempt::taken;
}

bool same_directory(int a, int b) {
  struct stat sa, sb;
  return fstat(a, &sa) == 0 && fstat(b, &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// The directory above `dir`, through "..", which crosses mount points as the
// kernel's own walk does; one the run may not read is opened only to climb
// past (*lockable false). -1 at the root, or where the way up is closed.
int open_parent(int dir, bool* lockable) {
  int parent = openat(dir, "..", kLockFlags);
  *lockable = parent >= 0;
  if (parent < 0) parent = openat(dir, "..", O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (parent >= 0 && same_directory(parent, dir)) {
    close(parent);
    return -1;
  }
  return parent;
}

}  // namespace

RunLockOutcome lock_run(const std::string& to_dir) {
  RunLockOutcome outcome;
  auto held = std::make_unique<HeldDirectories>();
  const int destination = open(to_dir.c_str(), kLockFlags);
  if (destination < 0) {
    outcome.unlocked = system_error("open", to_dir, errno);
    return outcome;
  }
  held->keep(destination);
  pid_t holder = 0;
  int error = 0;
  switch (try_lock(destination, LOCK_EX, &holder, &error)) {
    case Attempt::taken:
      return RunLockOutcome::taken_by(holder);
    case Attempt::unlockable:
      outcome.unlocked = system_error("flock", to_dir, error);
      return outcome;
    case Attempt::locked:
      break;
  }
  bool lockable = false;
  for (int dir = destination, above; (above = open_parent(dir, &lockable)) >= 0; dir = above) {
    // Every descriptor stays open to the end: a closed one would drop its lock.
    held->keep(above);
    if (lockable && try_lock(above, LOCK_SH, &holder, &error) == Attempt::taken)
      return RunLockOutcome::taken_by(holder);
  }
  outcome.held = std::move(held);
  return outcome;
}

}  // namespace mirt
