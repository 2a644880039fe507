#include "platform/linux/destination_medium.h"

#include <fcntl.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>

#include "platform/linux/system_error.h"
#include "rules/temporary_name.h"

namespace mirt {

namespace {

constexpr long kFuseSuperMagic = 0x65735546;
constexpr long kSecond = 1000000000;
// Odd seconds and every decimal digit of nanoseconds, so that whatever the
// medium cuts shows; in the DOS range, where every medium keeps a time.
constexpr struct timespec kFineTime = {1700000001, 123456789};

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
std::string next_probe_name() { return probe_name(static_cast<unsigned long>(getpid()), ++probes); }

int open_probe(int root, std::string* name) {
  *name = next_probe_name();
  return openat(root, name->c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
}

bool set_and_read(int fd, const struct timespec& t, struct timespec* back) {
  const struct timespec times[2] = {t, t};
  struct stat st;
  if (futimens(fd, times) != 0 || fstat(fd, &st) != 0) return false;
  *back = st.st_mtim;
  return true;
}

bool found(int dir, const std::string& name) {
  struct stat st;
  return fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

// Whether a probe named with é is found as É. A medium that cannot store
// the name (FAT32 through fusefat) folds no such letter either.
bool folds_beyond_ascii(int root) {
  const std::string name = probe_name(static_cast<unsigned long>(getpid()), ++probes, true);
  const int fd = openat(root, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return false;
  close(fd);
  std::string upper = name;
  upper.replace(upper.find("\xC3\xA9"), 2, "\xC3\x89");
  const bool folds = found(root, upper);
  unlinkat(root, name.c_str(), 0);
  return folds;
}

bool refused_as_unsupported(int errnum) { return errnum == ENOSYS || errnum == EPERM || errnum == EOPNOTSUPP; }

// A refusal of another kind (no space left, say) tells nothing of links:
// they are copied, and each refusal is a failure of its own.
bool holds_a_link(int root) {
  const std::string name = next_probe_name();
  if (symlinkat(name.c_str(), root, name.c_str()) != 0) return !refused_as_unsupported(errno);
  unlinkat(root, name.c_str(), 0);
  return true;
}

// The characters some medium refuses in a name, each a kind of its own,
// then the kinds that stand for many.
constexpr char kSuspects[] = ":?*\"<>|\\";
constexpr std::size_t kControl = 8, kBeyondAscii = 9, kTrailingDot = 10, kTrailingSpace = 11;

// A probe's name with a character of the kind, inside it but for the kinds
// that are about the end of a name.
std::string probe_with(std::size_t kind, const std::string& probe) {
  if (kind == kTrailingDot) return probe + ".";
  if (kind == kTrailingSpace) return probe + " ";
  if (kind == kControl) return probe + "\x01x";
  if (kind == kBeyondAscii) return probe + "\xc3\xa9x";  // e acute
  return probe + kSuspects[kind] + "x";
}

// The kinds of suspect character `name` holds, as bits.
unsigned suspect_kinds(const std::string& name) {
  unsigned kinds = 0;
  for (const char c : name) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u >= 0x80)
      kinds |= 1u << kBeyondAscii;
    else if (u < 0x20 || u == 0x7f)
      kinds |= 1u << kControl;
    else if (const char* at = std::strchr(kSuspects, c))
      kinds |= 1u << (at - kSuspects);
  }
  if (!name.empty() && name.back() == '.') kinds |= 1u << kTrailingDot;
  if (!name.empty() && name.back() == ' ') kinds |= 1u << kTrailingSpace;
  return kinds;
}

// EPERM is a name's refusal only where no permission could refuse it.
bool refuses_a_name_with(int errnum) {
  return errnum == ENOENT || errnum == EINVAL || errnum == EILSEQ ||
         (errnum == EPERM && !destination_medium().keeps_modes());
}

}  // namespace

DestinationMedium::DestinationMedium() {
  for (std::atomic<int>& code : name_codes_) code = -1;
}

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
    folding_ = !found(dir, other_case(name, NameFolding::ascii)) ? NameFolding::exact
               : folds_beyond_ascii(dir)                         ? NameFolding::unicode
                                                                 : NameFolding::ascii;
    struct timespec back;
    if (set_and_read(fd, kFineTime, &back)) step_ns_ = step_of(back);
    keeps_modes_ = fchmod(fd, 0640) == 0 ? fstat(fd, &st) == 0 && (st.st_mode & 07777) == 0640
                                         : !refused_as_unsupported(errno);
    if (geteuid() == 0) {
      // Nobody's ids: an owner the mount itself would never give.
      keeps_owners_ = fchown(fd, 65534, 65534) == 0 ? fstat(fd, &st) == 0 && st.st_uid == 65534
                                                     : !refused_as_unsupported(errno);
    }
    close(fd);
    struct stat before, after;
    const std::string renamed = next_probe_name();
    const bool moved = fstatat(dir, name.c_str(), &before, 0) == 0 && renameat(dir, name.c_str(), dir, renamed.c_str()) == 0;
    if (moved && fstatat(dir, renamed.c_str(), &after, 0) == 0) keeps_time_on_rename_ = before.st_mtim == after.st_mtim;
    unlinkat(dir, (moved ? renamed : name).c_str(), 0);
    keeps_links_ = holds_a_link(dir);
    if (root_ != root)
      for (std::atomic<int>& code : name_codes_) code = -1;
    root_ = root;
    learnt_ = true;
  }
  close(dir);
}

std::optional<struct timespec> DestinationMedium::asked_of_probe(const struct timespec& t) {
  const auto known = outside_dos_.find(t.tv_sec);
  if (known != outside_dos_.end()) return known->second;
  const struct timespec asked = cut(t, std::max(step_ns_, kSecond));
  struct timespec back{};
  const int dir = open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  std::string name;
  const int fd = dir < 0 ? -1 : open_probe(dir, &name);
  const bool answered = fd >= 0 && set_and_read(fd, asked, &back);
  if (fd >= 0) {
    close(fd);
    unlinkat(dir, name.c_str(), 0);
  }
  if (dir >= 0) close(dir);
  std::optional<struct timespec> kept;
  if (!answered) kept = cut(t, step_ns_);  // nothing learnt: as in the DOS range
  else if (back == asked) kept = back;
  outside_dos_[t.tv_sec] = kept;
  return kept;
}

// Learnt before the walks start: only the probe's answers need the lock.
std::optional<struct timespec> DestinationMedium::kept(const struct timespec& t, bool may_probe) {
  if (!learnt_) return t;
  struct tm local;
  const time_t seconds = t.tv_sec;
  if (localtime_r(&seconds, &local) && local.tm_year >= 80 && local.tm_year <= 207) return cut(t, step_ns_);
  const std::lock_guard<std::mutex> guard(lock_);
  if (!may_probe) {
    const auto known = outside_dos_.find(t.tv_sec);
    return known != outside_dos_.end() ? known->second : cut(t, step_ns_);
  }
  return asked_of_probe(t);
}

int DestinationMedium::refused_name_code(const std::string& name) {
  if (!learnt_) return 0;
  const unsigned kinds = suspect_kinds(name);
  for (std::size_t kind = 0; kind < name_codes_.size(); ++kind) {
    if ((kinds & (1u << kind)) == 0) continue;
    const int code = name_codes_[kind] >= 0 ? name_codes_[kind].load() : asked_of_name_probe(kind);
    if (code != 0) return code;
  }
  return 0;
}

// A refusal of another kind (no room left, say) tells nothing of names:
// such names are copied, and refused if at all by their own rename.
int DestinationMedium::asked_of_name_probe(std::size_t kind) {
  const std::lock_guard<std::mutex> guard(lock_);
  if (name_codes_[kind] >= 0) return name_codes_[kind];
  int code = 0;
  const int dir = open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    const std::string name = probe_with(kind, next_probe_name());
    const int fd = openat(dir, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0 && refuses_a_name_with(errno)) code = errno;
    if (fd >= 0) {
      close(fd);
      unlinkat(dir, name.c_str(), 0);
    }
    close(dir);
  }
  name_codes_[kind] = code;
  return code;
}

std::string DestinationMedium::drops() const {
  std::string dropped;
  const auto add = [&dropped](const char* what) { dropped += (dropped.empty() ? "" : ", ") + std::string(what); };
  if (!keeps_modes_) add("permission bits");
  if (!keeps_owners_) add("owners");
  if (!keeps_links_) add("links");
  if (keeps_links_ && via_fuse_) add("the owners and times of links");
  if (step_ns_ >= kSecond) add(step_ns_ == kSecond ? "fractions of a second" : "odd seconds");
  return dropped;
}

void DestinationMedium::refuse_size(off_t size) {
  off_t known = refused_size_.load();
  while (size < known && !refused_size_.compare_exchange_weak(known, size)) {
  }
}

DestinationMedium& destination_medium() {
  static DestinationMedium medium;
  return medium;
}

std::string name_error(const char* call, const std::string& path, int errnum) {
  if (!refuses_a_name_with(errnum)) return system_error(call, path, errnum);
  return std::string(call) + "(" + path + "): this name cannot be stored on the destination: " +
         strerrorname_np(errnum) + " (" + std::strerror(errnum) + ")";
}

bool same_kept_time(const struct timespec& source, const struct timespec& destination, bool may_probe) {
  const std::optional<struct timespec> kept = destination_medium().kept(source, may_probe);
  return !kept || *kept == destination;
}

}  // namespace mirt
