#include "platform/linux/file_copy.h"

#include <fcntl.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "platform/linux/destination_medium.h"
#include "platform/linux/source_medium.h"
#include "platform/linux/system_error.h"
#include "rules/temporary_name.h"
#include "versions/versions_keeper.h"

namespace mirt {

namespace {

mode_t current_umask() {
  const mode_t mask = umask(0);
  umask(mask);
  return mask;
}


constexpr const char* kTooLarge = "larger than the destination's file system allows";

// The largest size 32 bits hold. FAT32 keeps files below 4 GiB and says
// so with EPERM at the limit.
constexpr off_t kLargest32BitSize = 0xFFFFFFFFLL;
bool too_large(int errnum, off_t size) { return errnum == EFBIG || (errnum == EPERM && size > kLargest32BitSize); }

std::string too_large_error(const std::string& target) { return "write(" + target + "): " + kTooLarge; }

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
    *err = too_large(errno, end) ? too_large_error(target)
                                 : system_error("copy_file_range", source + " -> " + target, errno);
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
        *err = too_large(errno, end) ? too_large_error(target) : system_error("write", target, errno);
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
    *err = too_large(errno, st.st_size) ? too_large_error(target) : system_error("ftruncate", target, errno);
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

bool same_instant(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// The size and times a copy was made from: a source whose stamp differs
// after the copy was being changed while it was read. The change time
// counts too, since a writer can put the modification time back.
bool same_content_stamp(const struct stat& a, const struct stat& b) {
  return a.st_size == b.st_size && same_instant(a.st_mtim, b.st_mtim) && same_instant(a.st_ctim, b.st_ctim);
}

// The data as of one moment: a source whose size or time moved during the
// copy is copied once more from the start, and refused if it moved again.
bool copy_stable(int in, int out, struct stat* opened, const std::string& source, const std::string& target,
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

bool ends_with_reason(const std::string& err, int code) {
  char buffer[256];
  const std::string reason = std::string(": ") + strerror_r(code, buffer, sizeof buffer);
  return err.size() >= reason.size() && err.compare(err.size() - reason.size(), reason.size(), reason) == 0;
}

// Whether a copy of `size` failed for lack of room, from its failure, which
// reads "call(path): reason", its reason the system's own text for the code
// the call failed with. fusefat says EPERM when it is full: where no
// permission can refuse a write, below the size FAT32 refuses, a write so
// refused found no room.
bool says_no_room(const std::string& err, off_t size) {
  if (ends_with_reason(err, ENOSPC) || ends_with_reason(err, EDQUOT)) return true;
  const bool data_write =
      err.rfind("write(", 0) == 0 || err.rfind("copy_file_range(", 0) == 0 || err.rfind("ftruncate(", 0) == 0;
  return data_write && ends_with_reason(err, EPERM) && !destination_medium().keeps_modes() && size <= kLargest32BitSize;
}

bool newer(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec != b.tv_sec ? a.tv_sec > b.tv_sec : a.tv_nsec > b.tv_nsec;
}

}  // namespace

BackupJudgement judge_backup(const struct stat& source, const struct stat& backup) {
  const bool emptied = S_ISREG(backup.st_mode) && backup.st_size == 0 && S_ISREG(source.st_mode) && source.st_size > 0;
  if (emptied) return BackupJudgement::replace;
  const std::optional<struct timespec> kept = destination_medium().kept(source.st_mtim);
  if (!kept) return backup.st_size != source.st_size ? BackupJudgement::replace : BackupJudgement::keep;
  if (newer(*kept, backup.st_mtim)) return BackupJudgement::replace;
  return newer(backup.st_mtim, *kept) && !S_ISDIR(backup.st_mode) ? BackupJudgement::keep_newer
                                                                   : BackupJudgement::keep;
}

bool umask_alone(int dir) {
  return fgetxattr(dir, "system.posix_acl_default", nullptr, 0) < 0 && (errno == ENODATA || errno == EOPNOTSUPP);
}

mode_t rights_for_owner(mode_t mode, const struct stat& source, const struct stat& copy) {
  if (copy.st_uid != source.st_uid) mode &= ~S_ISUID;
  if (copy.st_gid != source.st_gid) mode &= ~(S_ISGID | S_IRWXG);
  return mode;
}

FileCopy::FileCopy(VersionsKeeper* versions)
    : versions_(versions),
      as_root_(geteuid() == 0),
      umask_(current_umask()),
      pid_(static_cast<unsigned long>(getpid())) {}

// Runs on any thread: it touches nothing of its own but what is constant or
// atomic, and of the target directory but what is locked.
PendingCopy FileCopy::write(const std::string& source, const DestinationEntry& place, const struct stat& st,
                            TargetDirectory& target_dir) {
  if (target_dir.rule == ReplaceRule::only_newer) {
    struct stat existing;
    const BackupJudgement judged = fstatat(place.dir, place.name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0
                                       ? judge_backup(st, existing)
                                       : BackupJudgement::replace;
    if (judged != BackupJudgement::replace) {
      PendingCopy kept;
      if (judged == BackupJudgement::keep_newer) kept.outcome.kept_newer = place.path;
      return kept;
    }
  }
  // No failure: nothing the user can do gives the medium links.
  if (S_ISLNK(st.st_mode) && !destination_medium().keeps_links()) {
    PendingCopy left_out;
    left_out.outcome.not_kept = source;
    return left_out;
  }
  if (S_ISREG(st.st_mode)) return write_file(source, place, target_dir);
  return under_temporary(source, place, [&](const DestinationEntry& temporary, PendingCopy* copy, std::string* err) {
    return S_ISLNK(st.st_mode) ? write_link(source, temporary, st, &copy->outcome, err)
                               : write_special(temporary, st, &copy->outcome, err);
  });
}

PendingCopy FileCopy::write_file(const std::string& source, const DestinationEntry& place,
                                 TargetDirectory& target_dir) {
  return under_temporary(source, place, [&](const DestinationEntry& temporary, PendingCopy* copy, std::string* err) {
    return write_regular(source, temporary, place.name, target_dir, copy, err);
  });
}

template <typename Write>
PendingCopy FileCopy::under_temporary(const std::string& source, const DestinationEntry& place, Write write_entry) {
  PendingCopy copy;
  // Said as the rename that would refuse it, once all of it was written,
  // said it before.
  if (const int refused = destination_medium().refused_name_code(place.name)) {
    copy.outcome.failures.push_back(name_error("rename", place.path, refused));
    return copy;
  }
  const std::string name = temporary_name(pid_, ++temporaries_);
  // Failures name the entry the backup lacks, not a temporary name that is
  // gone by the time they are read.
  const DestinationEntry temporary{place.dir, name, place.path};
  std::string err;
  if (!write_entry(temporary, &copy, &err)) {
    if (err.find(kTooLarge) != std::string::npos) destination_medium().refuse_size(copy.bytes);
    unlinkat(place.dir, name.c_str(), 0);
    if (says_no_room(err, copy.bytes))
      copy.outcome.short_of_room = ShortOfRoom{source, place.path, static_cast<std::uint64_t>(copy.bytes)};
    else
      copy.outcome.failures.push_back(err);
    return copy;
  }
  copy.temporary = name;
  copy.outcome.line = source + " -> " + place.path + "\n";
  copy.outcome.bytes = static_cast<std::uint64_t>(copy.bytes);
  return copy;
}

void FileCopy::put_in_place(PendingCopy& copy, const DestinationEntry& place) {
  if (copy.temporary.empty()) return;
  set_aside_replaced(copy, place);
  if (renameat(place.dir, copy.temporary.c_str(), place.dir, place.name.c_str()) != 0) {
    // The temporary stands in a directory held open: the name is the matter.
    copy.outcome.failures.push_back(name_error("rename", place.path, errno));
    discard(copy, place);
  } else if (copy.retime && utimensat(place.dir, place.name.c_str(), copy.times, AT_SYMLINK_NOFOLLOW) != 0) {
    // The copy is in place; only its time is wrong, and the next run copies it again.
    copy.outcome.failures.push_back(system_error("utimensat", place.path, errno));
  }
  copy.temporary.clear();
}

// The file the copy replaces goes into the versions folder by a rename just
// before the copy's own: a power cut between them leaves it there, and the
// copy under its temporary name for the next run to clear.
void FileCopy::set_aside_replaced(PendingCopy& copy, const DestinationEntry& place) {
  struct stat old;
  if (!versions_ || !versions_->keeping() || fstatat(place.dir, place.name.c_str(), &old, AT_SYMLINK_NOFOLLOW) != 0 ||
      S_ISDIR(old.st_mode))
    return;
  std::string err;
  if (versions_->keep_replaced(place.path, &err))
    copy.outcome.replaced_kept = true;
  else
    copy.outcome.replaced_not_kept = "not kept: " + place.path + " (replaced; " + err + ")\n";
}

void FileCopy::discard(PendingCopy& copy, const DestinationEntry& place) {
  if (!copy.temporary.empty()) unlinkat(place.dir, copy.temporary.c_str(), 0);
  copy.temporary.clear();
  copy.outcome.line.clear();
}

void FileCopy::sync_alone(PendingCopy& copy, const DestinationEntry& place) {
  if (copy.temporary.empty()) return;
  const char* call = "fdatasync";
  int failed = 0;
  const int fd = openat(place.dir, copy.temporary.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd >= 0) {
    if (fdatasync(fd) != 0) failed = errno;
    close(fd);
  } else {
    // A copy its owner may not read is synced with its whole file system.
    call = "syncfs";
    if (syncfs(place.dir) != 0) failed = errno;
  }
  if (failed == 0) return;
  copy.outcome.failures.push_back(system_error(call, place.path, failed));
  discard(copy, place);
}

// The copy is born with its final mode where the umask lets it, and gets
// its owner before any data goes in: it is never more open than the
// finished file, and the mode needs no second call. Mode, owner and times
// are the opened file's, which may be newer than the stat that asked for
// the copy.
bool FileCopy::write_regular(const std::string& source, const DestinationEntry& temporary, const std::string& replaced,
                             TargetDirectory& target_dir, PendingCopy* copy, std::string* err) {
  // O_NONBLOCK: a file swapped for a FIFO since it was listed must not
  // stall the run waiting for a writer; it is refused below.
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
  copy->bytes = opened.st_size;
  if (!destination_medium().holds_size(opened.st_size)) {
    *err = too_large_error(temporary.path) + "; not copied";
    close(in);
    return false;
  }
  // From here on the file as opened is what the copy is made of, its mode
  // and owner those of the file it replaces where the source's medium
  // keeps none; a new one then gets what the user's new files get.
  const MediumLimits from = limits_of_device(opened.st_dev, in);
  struct stat wanted = opened, existing;
  const bool replaces = (!from.modes || !from.owners) &&
                        fstatat(temporary.dir, replaced.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0 &&
                        S_ISREG(existing.st_mode);
  if (replaces) wanted = with_own_metadata(opened, existing, from);
  const bool default_mode = !from.modes && !replaces;
  const mode_t mode = default_mode ? 0666 : wanted.st_mode & 07777;
  // A medium that keeps no modes gets none, and never a failure for it.
  const bool born_final = default_mode || !destination_medium().keeps_modes() ||
                          (target_dir.umask_alone && (mode & ~umask_ & 0777) == mode);
  const int out =
      openat(temporary.dir, temporary.name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, born_final ? mode : 0600);
  if (out < 0) {
    *err = system_error("open", temporary.path, errno);
    close(in);
    return false;
  }
  mode_t final_mode = mode;
  const bool takes_owner = from.owners || replaces;
  if (as_root_ && takes_owner && destination_medium().keeps_owners() &&
      !keep_owner(out, wanted, temporary.path, target_dir, &copy->outcome)) {
    struct stat now;
    final_mode = fstat(out, &now) == 0 ? rights_for_owner(mode, wanted, now) : mode & 0700;
  }
  bool ok = true;
  // Born with rights it may not keep: taken back before any data is in it.
  if (born_final && final_mode != mode && destination_medium().keeps_modes() && fchmod(out, final_mode) != 0) {
    *err = system_error("fchmod", temporary.path, errno);
    ok = false;
  }
  ok = ok && copy_stable(in, out, &opened, source, temporary.path, err);
  struct stat written;
  // A medium that keeps sizes in 32 bits may cut a larger one short without
  // a word (fusefat wraps past 4 GiB); a size that fits is not read back.
  if (ok && opened.st_size > kLargest32BitSize && fstat(out, &written) == 0 && written.st_size != opened.st_size) {
    *err = too_large_error(temporary.path);
    ok = false;
  }
  if (ok) {
    std::string xattr_err;
    // The file's data is worth keeping without them: reported, not refused.
    if (!copy_xattrs(in, out, source, temporary.path, &xattr_err)) copy->outcome.failures.push_back(xattr_err);
    // After the owner and the data: both clear set-id bits.
    if (!born_final && fchmod(out, final_mode) != 0) {
      *err = system_error("fchmod", temporary.path, errno);
      ok = false;
    }
    copy->times[0] = opened.st_atim;
    copy->times[1] = opened.st_mtim;
    // fusefat gives a renamed file the rename's time: set once more in place.
    copy->retime = !destination_medium().keeps_time_on_rename();
    if (ok && futimens(out, copy->times) != 0) {
      *err = system_error("futimens", temporary.path, errno);
      ok = false;
    }
  }
  copy->bytes = opened.st_size;
  if (close(out) != 0 && ok) {
    *err = system_error("close", temporary.path, errno);
    ok = false;
  }
  close(in);
  return ok;
}

bool FileCopy::keep_owner(int out, const struct stat& st, const std::string& path, TargetDirectory& target_dir,
                          CopyOutcome* outcome) {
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
  // The data is worth keeping under the wrong owner: reported, not refused.
  if ((known && uid == st.st_uid && gid == st.st_gid) || fchown(out, st.st_uid, st.st_gid) == 0) return true;
  outcome->failures.push_back(system_error("fchown", path, errno));
  return false;
}

bool FileCopy::write_link(const std::string& source, const DestinationEntry& temporary, const struct stat& st,
                          CopyOutcome* outcome, std::string* err) {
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
  // Through FUSE, setting a link's owner or time reaches its target (sshfs's
  // server follows the link): such a link goes without them.
  if (destination_medium().may_follow_links()) return true;
  return keep_metadata_nofollow(temporary, st, outcome, err);
}

// Pipes, sockets and devices are made anew, as a copy of their contents
// would block or mean nothing.
bool FileCopy::write_special(const DestinationEntry& temporary, const struct stat& st, CopyOutcome* outcome,
                             std::string* err) {
  if (mknodat(temporary.dir, temporary.name.c_str(), st.st_mode, st.st_rdev) != 0) {
    *err = system_error("mknod", temporary.path, errno);
    return false;
  }
  return keep_metadata_nofollow(temporary, st, outcome, err);
}

bool FileCopy::keep_metadata_nofollow(const DestinationEntry& temporary, const struct stat& st, CopyOutcome* outcome,
                                      std::string* err) {
  if (as_root_ && destination_medium().keeps_owners() &&
      fchownat(temporary.dir, temporary.name.c_str(), st.st_uid, st.st_gid, AT_SYMLINK_NOFOLLOW) != 0) {
    outcome->failures.push_back(system_error("fchownat", temporary.path, errno));
    // A link has no rights of its own; a pipe or device made under root's
    // owner keeps only those rights_for_owner leaves it.
    struct stat now;
    if (!S_ISLNK(st.st_mode) && destination_medium().keeps_modes() &&
        fstatat(temporary.dir, temporary.name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0) {
      const mode_t narrowed = rights_for_owner(now.st_mode & 07777, st, now);
      if (narrowed != (now.st_mode & 07777) && fchmodat(temporary.dir, temporary.name.c_str(), narrowed, 0) != 0) {
        *err = system_error("fchmodat", temporary.path, errno);
        return false;
      }
    }
  }
  const struct timespec times[2] = {st.st_atim, st.st_mtim};
  if (utimensat(temporary.dir, temporary.name.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0) {
    *err = system_error("utimensat", temporary.path, errno);
    return false;
  }
  return true;
}

}  // namespace mirt
