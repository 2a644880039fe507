// Without xcopy the copies are done here, with the effect of its switches:
// whole trees with empty and hidden entries, overwriting read-only files,
// keeping permission bits, owner and group (as root), extended attributes
// and access lists where the file systems have them, and the modification
// time to the nanosecond so the next run finds the copy unchanged. A file is
// written under a temporary name beside its target and renamed over it, so
// an interrupted run leaves the old file or the new one, never a torn one.
// The files of a tree are copied by a few workers while the walk goes on;
// their lines and failures are written in walk order.

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/console.h"
#include "platform/copier.h"
#include "platform/posix/destination_guard.h"
#include "platform/posix/directory_reader.h"
#include "platform/posix/ordered_jobs.h"
#include "platform/posix/system_error.h"
#include "report.h"
#include "workers.h"

namespace mirt {

namespace {

// Whether a copy replaces what the destination holds, or only what is older.
enum class ReplaceRule { always, only_newer };

// What holds for every entry copied into one destination directory.
struct TargetDirectory {
  TargetDirectory(ReplaceRule replace, bool umask_only, bool learn)
      : rule(replace), umask_alone(umask_only), learn_owner(learn) {}
  ReplaceRule rule;
  // Without a default access list on the directory a new file's mode is the
  // open's mode less the umask; with one it is not, and is set explicitly.
  bool umask_alone;
  // The owner a new file here is given, learnt from the first one where
  // many are copied: files whose source has that owner need no change.
  bool learn_owner;
  std::mutex owner_lock;  // the directory's files are copied on several threads
  bool owner_seen = false;
  uid_t uid = 0;
  gid_t gid = 0;
};

// A destination directory a tree copy fills, held open until its last file
// is copied and its own metadata set.
struct OpenTarget {
  OpenTarget(int held, ReplaceRule rule, bool umask_only) : fd(held), rules(rule, umask_only, true) {}
  ~OpenTarget() { close(fd); }
  OpenTarget(const OpenTarget&) = delete;
  OpenTarget& operator=(const OpenTarget&) = delete;
  const int fd;
  TargetDirectory rules;
};

// What one entry's copy has to say, said in walk order by the walk's thread.
struct CopyOutcome {
  std::vector<std::string> failures;
  std::string line;  // "source -> destination" for a copy made
  std::uint64_t bytes = 0;  // the data the copy holds
};

// Two cores copy small files nearly twice as fast as one; past four the
// disk, not the processor, sets the pace.
int copy_workers() {
  if (const std::optional<int> fixed = fixed_workers()) return *fixed;
  return static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 4u));
}

bool umask_alone(int dir) {
  return fgetxattr(dir, "system.posix_acl_default", nullptr, 0) < 0 && (errno == ENODATA || errno == EOPNOTSUPP);
}

// One entry of the destination: the directory that holds it, held open so
// that no link swapped in on the way can redirect a write, and its name;
// the path is for messages.
struct DestinationEntry {
  int dir;
  std::string name;
  std::string path;
};

mode_t current_umask() {
  const mode_t mask = umask(0);
  umask(mask);
  return mask;
}

bool newer(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec != b.tv_sec ? a.tv_sec > b.tv_sec : a.tv_nsec > b.tv_nsec;
}

std::string parent_of(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? "." : path.substr(0, slash + 1);
}

// Copies bytes [from, end) of the source to the same offsets of the target,
// with the kernel's own copy where it can, else through a buffer. A source
// that shrank meanwhile ends the range early; the caller notices the change.
bool copy_range(int in, int out, off_t from, off_t end, const std::string& source, const std::string& target,
                std::string* err) {
  off_t at = from;
  while (at < end) {
    off_t in_at = at, out_at = at;
    const ssize_t n = copy_file_range(in, &in_at, out, &out_at, static_cast<size_t>(end - at), 0);
    if (n == 0) return true;
    if (n > 0) {
      at += n;
      continue;
    }
    if (at == from && (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP)) break;
    *err = system_error("copy_file_range", source + " -> " + target, errno);
    return false;
  }
  const std::size_t kChunk = 256 * 1024;
  std::unique_ptr<char[]> buffer;
  while (at < end) {
    if (!buffer) buffer.reset(new char[kChunk]);
    const ssize_t got = pread(in, buffer.get(), std::min<off_t>(kChunk, end - at), at);
    if (got == 0) return true;
    if (got < 0) {
      if (errno == EINTR) continue;
      *err = system_error("read", source, errno);
      return false;
    }
    for (ssize_t put = 0; put < got;) {
      const ssize_t n = pwrite(out, buffer.get() + put, static_cast<size_t>(got - put), at + put);
      if (n < 0) {
        if (errno == EINTR) continue;
        *err = system_error("write", target, errno);
        return false;
      }
      put += n;
    }
    at += got;
  }
  return true;
}

// A file with fewer blocks than its size has holes: only its data is copied,
// at the same offsets, and the size set last, so that the copy has the same
// holes where the destination's file system keeps them.
bool copy_data(int in, int out, const struct stat& st, const std::string& source, const std::string& target,
               std::string* err) {
  if (st.st_blocks * 512 >= st.st_size) return copy_range(in, out, 0, st.st_size, source, target, err);
  for (off_t at = 0; at < st.st_size;) {
    const off_t data = lseek(in, at, SEEK_DATA);
    if (data < 0 && errno == ENXIO) break;  // only a hole is left
    if (data < 0) {
      if (errno == EINVAL && at == 0) return copy_range(in, out, 0, st.st_size, source, target, err);
      *err = system_error("lseek", source, errno);
      return false;
    }
    const off_t hole = std::min<off_t>(lseek(in, data, SEEK_HOLE), st.st_size);
    if (hole < 0) {
      *err = system_error("lseek", source, errno);
      return false;
    }
    if (!copy_range(in, out, data, hole, source, target, err)) return false;
    at = hole;
  }
  if (ftruncate(out, st.st_size) != 0) {
    *err = system_error("ftruncate", target, errno);
    return false;
  }
  return true;
}

// Every extended attribute, lists and values of any size. A destination
// whose file system has none gets the file without them; every other
// failure is reported.
bool copy_xattrs(int in, int out, const std::string& source, const std::string& target, std::string* err) {
  // Sized for the common case, so one call lists them all; grown on ERANGE,
  // when the list or a value is longer.
  std::vector<char> names(4096), value(4096);
  ssize_t length;
  while ((length = flistxattr(in, names.data(), names.size())) < 0) {
    if (errno == ENOTSUP) return true;
    const ssize_t needed = errno == ERANGE ? flistxattr(in, nullptr, 0) : -1;
    if (needed < 0) {
      *err = system_error("flistxattr", source, errno);
      return false;
    }
    names.resize(static_cast<std::size_t>(needed) + 1);
  }
  for (const char* name = names.data(); name < names.data() + length; name += std::strlen(name) + 1) {
    ssize_t size;
    while ((size = fgetxattr(in, name, value.data(), value.size())) < 0 && errno == ERANGE) {
      const ssize_t needed = fgetxattr(in, name, nullptr, 0);
      if (needed < 0) break;
      value.resize(static_cast<std::size_t>(needed) + 1);
    }
    if (size < 0) {
      if (errno == ENODATA) continue;  // removed since it was listed
      *err = system_error("fgetxattr", std::string(source) + " " + name, errno);
      return false;
    }
    if (fsetxattr(out, name, value.data(), static_cast<std::size_t>(size), 0) != 0) {
      if (errno == ENOTSUP) return true;
      *err = system_error("fsetxattr", target + " " + name, errno);
      return false;
    }
  }
  return true;
}

// The size and time a copy was made from: a source whose pair differs after
// the copy was being changed while it was read.
bool same_content_stamp(const struct stat& a, const struct stat& b) {
  return a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

class PosixCopier : public Copier {
 public:
  explicit PosixCopier(Report& report)
      : report_(report),
        as_root_(geteuid() == 0),
        umask_(current_umask()),
        pid_(std::to_string(getpid())),
        jobs_(copy_workers(), 64) {}

  void first_backup_copy(const char* source_root, const char* destination_root) override {
    copy_whole_tree(source_root, destination_root, ReplaceRule::only_newer, true);
  }

  void copy_directory(const char* source_dir, const char* destination_dir) override {
    copy_whole_tree(source_dir, destination_dir, ReplaceRule::always, false);
  }

  void copy_directory_metadata(const char* source_dir, const char* destination_dir) override {
    struct stat want, have;
    if (stat(source_dir, &want) != 0) return report_.failure(system_error("stat", source_dir, errno));
    // A cheap look first: a run where nothing changed opens nothing here.
    if (fstatat(AT_FDCWD, destination_dir, &have, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(have.st_mode) &&
        !directory_metadata_differs(have, want))
      return;
    into_parent(destination_dir, [&](const DestinationEntry& place) {
      const int dir = openat(place.dir, place.name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
      if (dir < 0) return report_.failure(system_error("open", place.path, errno));
      keep_directory_metadata(dir, want, place.path);
      close(dir);
    });
  }

  void copy_file(const char* source_file, const char* destination_dir) override {
    begin();
    const std::string source = source_file;
    const std::string destination = destination_dir + source.substr(source.find_last_of('/') + 1);
    struct stat st;
    if (fstatat(AT_FDCWD, source_file, &st, AT_SYMLINK_NOFOLLOW) != 0) {
      report_.failure(system_error("lstat", source, errno));
    } else {
      into_parent(destination.c_str(), [&](const DestinationEntry& place) {
        TargetDirectory target_dir{ReplaceRule::always, false, false};
        say(copy_entry(source, place, st, target_dir));
      });
    }
    end();
  }

  // Links are copied as links, and nothing is written through one.
  bool follows_links() const override { return false; }

  std::size_t longest_path() const override { return 0; }

 private:
  void begin() {
    flush_stdout();
    copied_ = 0;
  }

  void end() { write_stdout(std::to_string(copied_) + " File(s) copied\n"); }

  void say(const CopyOutcome& outcome) {
    for (const std::string& failure : outcome.failures) report_.failure(failure);
    if (outcome.line.empty()) return;
    write_stdout(outcome.line);
    ++copied_;
    report_.copied(1, outcome.bytes);
  }

  // A failure of the walk's own, said after the copies given before it.
  void say_failure(std::string message) {
    jobs_.later([this, message = std::move(message)] { report_.failure(message); });
  }

  // One copier operation: its lines, then its count.
  void copy_whole_tree(const char* source, const char* destination, ReplaceRule rule, bool root) {
    begin();
    into_parent(destination, [&](const DestinationEntry& place) {
      copy_tree(source, place, rule, root);
      jobs_.finish();
    });
    end();
  }

  // Runs `copy` on the destination entry with its directory opened through
  // the guard: below the destination root no link is followed on the way.
  template <typename Copy>
  void into_parent(const char* destination, Copy copy) {
    const char* name;
    const int dir = destination_guard().open_parent(destination, &name);
    if (dir < 0) return report_.failure(system_error("open", parent_of(destination), errno));
    copy(DestinationEntry{dir, name, destination});
    close(dir);
  }

  // Only a root the user named may be reached through a link.
  void copy_tree(const std::string& source, const DestinationEntry& place, ReplaceRule rule, bool root) {
    struct stat st;
    if (stat(source.c_str(), &st) != 0) return say_failure(system_error("stat", source, errno));
    const bool created = mkdirat(place.dir, place.name.c_str(), 0700) == 0;
    if (!created && errno != EEXIST) return say_failure(system_error("mkdir", place.path, errno));
    const int to = openat(place.dir, place.name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | (root ? 0 : O_NOFOLLOW));
    if (to < 0) {
      // What stands there is a file or a link: never written through.
      const int reason = errno == ELOOP ? ENOTDIR : errno;
      return say_failure(system_error("mkdir", place.path, reason));
    }
    // Nothing in a directory made just now can be newer than its source.
    const auto target = std::make_shared<OpenTarget>(to, created ? ReplaceRule::always : rule, umask_alone(to));
    const int from = open(source.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK);
    if (from < 0) {
      say_failure(system_error("open", source, errno));
    } else {
      DirectoryReader reader(from);
      DirectoryReader::Entry entry{};
      int got;
      while ((got = reader.next(&entry)) > 0) {
        const std::string name = entry.name;
        if (name == "." || name == "..") continue;
        std::string child_source = source + "/" + name;
        DestinationEntry child_place{to, name, place.path + "/" + name};
        struct stat child;
        if (fstatat(from, entry.name, &child, AT_SYMLINK_NOFOLLOW) != 0) {
          say_failure(system_error("lstat", child_source, errno));
        } else if (S_ISDIR(child.st_mode)) {
          copy_tree(child_source, child_place, target->rules.rule, false);
        } else {
          jobs_.run([this, target, child_source = std::move(child_source), child_place = std::move(child_place),
                     child]() -> OrderedJobs::HandBack {
            return [this, outcome = copy_entry(child_source, child_place, child, target->rules)] { say(outcome); };
          });
        }
      }
      if (got < 0) say_failure(system_error("getdents64", source, errno));
    }
    // Once its files are in: their arrival changes its time.
    jobs_.later([this, target, st, path = place.path] { keep_directory_metadata(target->fd, st, path); });
  }

  // What a directory shares with its source: mode, owner (as root) and
  // modification time. Asked of every directory on every run, so that one
  // made by a run that was killed before it got them is repaired by the next.
  bool directory_metadata_differs(const struct stat& have, const struct stat& want) const {
    return (have.st_mode & 07777) != (want.st_mode & 07777) ||
           (as_root_ && (have.st_uid != want.st_uid || have.st_gid != want.st_gid)) ||
           have.st_mtim.tv_sec != want.st_mtim.tv_sec || have.st_mtim.tv_nsec != want.st_mtim.tv_nsec;
  }

  void keep_directory_metadata(int dir, const struct stat& st, const std::string& path) {
    struct stat have;
    if (fstat(dir, &have) == 0 && !directory_metadata_differs(have, st)) return;
    if (as_root_ && fchown(dir, st.st_uid, st.st_gid) != 0) report_.failure(system_error("fchown", path, errno));
    // After the owner, which clears set-id bits.
    if (fchmod(dir, st.st_mode & 07777) != 0) report_.failure(system_error("fchmod", path, errno));
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    if (futimens(dir, times) != 0) report_.failure(system_error("futimens", path, errno));
  }

  // Runs on any thread: it touches nothing of the copier's but what is
  // constant, atomic or locked.
  CopyOutcome copy_entry(const std::string& source, const DestinationEntry& place, const struct stat& st,
                         TargetDirectory& target_dir) {
    CopyOutcome outcome;
    if (target_dir.rule == ReplaceRule::only_newer) {
      struct stat existing;
      if (fstatat(place.dir, place.name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0 &&
          !newer(st.st_mtim, existing.st_mtim))
        return outcome;
    }
    const std::string name = ".mirt-" + pid_ + "-" + std::to_string(++temporaries_) + ".tmp";
    const DestinationEntry temporary{place.dir, name, parent_of(place.path) + name};
    std::string err;
    bool ok = S_ISREG(st.st_mode) ? write_regular(source, temporary, target_dir, &outcome, &err)
              : S_ISLNK(st.st_mode) ? write_link(source, temporary, st, &err)
                                    : write_special(temporary, st, &err);
    if (ok && renameat(place.dir, name.c_str(), place.dir, place.name.c_str()) != 0) {
      err = system_error("rename", place.path, errno);
      ok = false;
    }
    if (!ok) {
      unlinkat(place.dir, name.c_str(), 0);
      outcome.failures.push_back(err);
      return outcome;
    }
    outcome.line = source + " -> " + place.path + "\n";
    return outcome;
  }

  // The copy is born with its final mode where the umask lets it, and gets
  // its owner before any data goes in: it is never more open than the
  // finished file, and the mode needs no second call. Mode, owner and times
  // are the opened file's, which may be newer than the stat that asked for
  // the copy.
  bool write_regular(const std::string& source, const DestinationEntry& temporary, TargetDirectory& target_dir,
                     CopyOutcome* outcome, std::string* err) {
    // O_NONBLOCK: a file swapped for a FIFO since its stat must not stall
    // the run waiting for a writer; it is refused below.
    const int in = open(source.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    struct stat opened;
    if (in < 0 || fstat(in, &opened) != 0) {
      *err = system_error("open", source, errno);
      if (in >= 0) close(in);
      return false;
    }
    if (!S_ISREG(opened.st_mode)) {
      *err = "open(" + source + "): no longer a regular file";
      close(in);
      return false;
    }
    // From here on the file as opened is what the copy is made of.
    const mode_t mode = opened.st_mode & 07777;
    const bool born_final = target_dir.umask_alone && (mode & ~umask_ & 0777) == mode;
    const int out = openat(temporary.dir, temporary.name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                           born_final ? mode : 0600);
    if (out < 0) {
      *err = system_error("open", temporary.path, errno);
      close(in);
      return false;
    }
    if (as_root_) keep_owner(out, opened, target_dir);
    bool ok = copy_stable(in, out, &opened, source, temporary.path, err);
    if (ok) {
      outcome->bytes = static_cast<std::uint64_t>(opened.st_size);
      std::string xattr_err;
      // The file's data is worth keeping without them: reported, not refused.
      if (!copy_xattrs(in, out, source, temporary.path, &xattr_err)) outcome->failures.push_back(xattr_err);
      // After the owner and the data: both clear set-id bits.
      if (!born_final && fchmod(out, mode) != 0) {
        *err = system_error("fchmod", temporary.path, errno);
        ok = false;
      }
      const struct timespec times[2] = {opened.st_atim, opened.st_mtim};
      if (ok && futimens(out, times) != 0) {
        *err = system_error("futimens", temporary.path, errno);
        ok = false;
      }
    }
    if (close(out) != 0 && ok) {
      *err = system_error("close", temporary.path, errno);
      ok = false;
    }
    close(in);
    return ok;
  }

  // The data as of one moment: a source whose size or time moved during the
  // copy is copied once more from the start, and refused if it moved again.
  static bool copy_stable(int in, int out, struct stat* opened, const std::string& source, const std::string& target,
                          std::string* err) {
    for (int attempt = 0; attempt < 2; ++attempt) {
      if (attempt > 0 && ftruncate(out, 0) != 0) {
        *err = system_error("ftruncate", target, errno);
        return false;
      }
      if (!copy_data(in, out, *opened, source, target, err)) return false;
      struct stat after;
      if (fstat(in, &after) != 0) {
        *err = system_error("fstat", source, errno);
        return false;
      }
      if (same_content_stamp(after, *opened)) return true;
      *opened = after;
    }
    *err = "copy(" + source + "): the file kept changing while it was copied; the backup keeps its old copy";
    return false;
  }

  void keep_owner(int out, const struct stat& st, TargetDirectory& target_dir) {
    bool known;
    uid_t uid;
    gid_t gid;
    {
      const std::lock_guard<std::mutex> guard(target_dir.owner_lock);
      struct stat born;
      if (target_dir.learn_owner && !target_dir.owner_seen && fstat(out, &born) == 0) {
        target_dir.owner_seen = true;
        target_dir.uid = born.st_uid;
        target_dir.gid = born.st_gid;
      }
      known = target_dir.owner_seen;
      uid = target_dir.uid;
      gid = target_dir.gid;
    }
    if (!known || uid != st.st_uid || gid != st.st_gid) fchown(out, st.st_uid, st.st_gid);
  }

  bool write_link(const std::string& source, const DestinationEntry& temporary, const struct stat& st, std::string* err) {
    std::string target(static_cast<std::size_t>(st.st_size) + 1, '\0');
    const ssize_t length = readlink(source.c_str(), target.data(), target.size());
    if (length < 0 || static_cast<std::size_t>(length) >= target.size()) {
      *err = system_error("readlink", source, length < 0 ? errno : ENAMETOOLONG);
      return false;
    }
    target.resize(static_cast<std::size_t>(length));
    if (symlinkat(target.c_str(), temporary.dir, temporary.name.c_str()) != 0) {
      *err = system_error("symlink", temporary.path, errno);
      return false;
    }
    return keep_metadata_nofollow(temporary, st, err);
  }

  // Pipes, sockets and devices are made anew, as a copy of their contents
  // would block or mean nothing.
  bool write_special(const DestinationEntry& temporary, const struct stat& st, std::string* err) {
    if (mknodat(temporary.dir, temporary.name.c_str(), st.st_mode, st.st_rdev) != 0) {
      *err = system_error("mknod", temporary.path, errno);
      return false;
    }
    return keep_metadata_nofollow(temporary, st, err);
  }

  bool keep_metadata_nofollow(const DestinationEntry& temporary, const struct stat& st, std::string* err) {
    if (as_root_) fchownat(temporary.dir, temporary.name.c_str(), st.st_uid, st.st_gid, AT_SYMLINK_NOFOLLOW);
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    if (utimensat(temporary.dir, temporary.name.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0) {
      *err = system_error("utimensat", temporary.path, errno);
      return false;
    }
    return true;
  }

  Report& report_;
  const bool as_root_;
  const mode_t umask_;
  const std::string pid_;  // in temporary names
  int copied_ = 0;
  std::atomic<unsigned long> temporaries_{0};
  OrderedJobs jobs_;  // last: its workers stop before what they use goes
};

}  // namespace

std::unique_ptr<Copier> make_copier(Report& report) { return std::make_unique<PosixCopier>(report); }

}  // namespace mirt
