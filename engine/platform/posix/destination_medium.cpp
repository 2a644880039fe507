#include "platform/posix/destination_medium.h"

#include <fcntl.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>

namespace mirt {

namespace {

constexpr long kFuseSuperMagic = 0x65735546;
constexpr long kSecond = 1000000000;
// Odd seconds and every decimal digit of nanoseconds, so that whatever the
// medium cuts shows; in the DOS range, where every medium keeps a time.
constexpr struct timespec kFineTime = {1700000001, 123456789};
constexpr struct timespec kOldTime = {170000001, 0};  // 1975: no DOS form

bool operator==(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

struct timespec cut(const struct timespec& t, long step) {
  if (step < kSecond) return {t.tv_sec, t.tv_nsec - t.tv_nsec % step};
  const time_t seconds = step / kSecond;
  time_t s = t.tv_sec - t.tv_sec % seconds;
  if (t.tv_sec < 0 && t.tv_sec % seconds != 0) s -= seconds;
  return {s, 0};
}

// The step the medium cuts a time to, from what it gave back for kFineTime;
// 1 (keep it exact) when it did something else, such as rounding.
long step_of(const struct timespec& back) {
  for (long step = 1; step <= 2 * kSecond; step *= step == kSecond ? 2 : 10)
    if (cut(kFineTime, step) == back) return step;
  return 1;
}

std::atomic<unsigned> probes{0};

// A probe file of its own for each question, made and removed at once: the
// prune walk never meets one.
int open_probe(int root, std::string* name) {
  *name = ".mirt-" + std::to_string(getpid()) + "-probe" + std::to_string(++probes) + ".tmp";
  return openat(root, name->c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
}

bool set_and_read(int fd, const struct timespec& t, struct timespec* back) {
  const struct timespec times[2] = {t, t};
  struct stat st;
  if (futimens(fd, times) != 0 || fstat(fd, &st) != 0) return false;
  *back = st.st_mtim;
  return true;
}

std::string swapped_case(const std::string& name) {
  std::string swapped = name;
  for (char& c : swapped) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    else if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return swapped;
}

bool refused_as_unsupported(int errnum) { return errnum == ENOSYS || errnum == EPERM || errnum == EOPNOTSUPP; }

}  // namespace

void DestinationMedium::learn(const char* root) {
  const std::lock_guard<std::mutex> guard(lock_);
  if (learnt_ && root_ == root) return;
  const int dir = open(root, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return;
  struct statfs fs;
  via_fuse_ = fstatfs(dir, &fs) == 0 && fs.f_type == kFuseSuperMagic;
  std::string name;
  const int fd = open_probe(dir, &name);
  if (fd >= 0) {
    struct stat st;
    folds_case_ = fstatat(dir, swapped_case(name).c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    struct timespec back;
    if (set_and_read(fd, kFineTime, &back)) step_ns_ = step_of(back);
    keeps_any_time_ = !set_and_read(fd, kOldTime, &back) || cut(kOldTime, step_ns_) == back;
    keeps_modes_ = fchmod(fd, 0640) == 0 ? fstat(fd, &st) == 0 && (st.st_mode & 07777) == 0640
                                         : !refused_as_unsupported(errno);
    if (geteuid() == 0) {
      // Nobody's ids: an owner the mount itself would never give.
      keeps_owners_ = fchown(fd, 65534, 65534) == 0 ? fstat(fd, &st) == 0 && st.st_uid == 65534
                                                     : !refused_as_unsupported(errno);
    }
    close(fd);
    unlinkat(dir, name.c_str(), 0);
    root_ = root;
    learnt_ = true;
  }
  close(dir);
}

struct timespec DestinationMedium::cut_to_step(const struct timespec& t) const { return cut(t, step_ns_); }

struct timespec DestinationMedium::asked_of_probe(const struct timespec& t) {
  const auto known = altered_.find(t.tv_sec);
  if (known != altered_.end()) return known->second;
  struct timespec back = t;
  const int dir = open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  std::string name;
  const int fd = dir < 0 ? -1 : open_probe(dir, &name);
  const bool asked = fd >= 0 && set_and_read(fd, cut(t, kSecond), &back);
  if (fd >= 0) {
    close(fd);
    unlinkat(dir, name.c_str(), 0);
  }
  if (dir >= 0) close(dir);
  if (!asked) back = t;
  altered_[t.tv_sec] = back;
  return back;
}

struct timespec DestinationMedium::kept(const struct timespec& t) {
  const std::lock_guard<std::mutex> guard(lock_);
  if (!learnt_) return t;
  struct tm local;
  const time_t seconds = t.tv_sec;
  const bool dos_range = localtime_r(&seconds, &local) && local.tm_year >= 80 && local.tm_year <= 207;
  if (dos_range || keeps_any_time_) return cut_to_step(t);
  return asked_of_probe(t);
}

std::string DestinationMedium::drops() const {
  std::string dropped;
  const auto add = [&dropped](const char* what) { dropped += (dropped.empty() ? "" : ", ") + std::string(what); };
  if (!keeps_modes_) add("permission bits");
  if (!keeps_owners_) add("owners");
  if (via_fuse_) add("the owners and times of links");
  if (step_ns_ >= kSecond) add(step_ns_ == kSecond ? "fractions of a second" : "odd seconds");
  if (!keeps_any_time_) add("times before 1980 or after 2107");
  return dropped;
}

DestinationMedium& destination_medium() {
  static DestinationMedium medium;
  return medium;
}

bool same_kept_time(const struct timespec& source, const struct timespec& destination) {
  const struct timespec kept = destination_medium().kept(source);
  return kept.tv_sec == destination.tv_sec && kept.tv_nsec == destination.tv_nsec;
}

}  // namespace mirt
