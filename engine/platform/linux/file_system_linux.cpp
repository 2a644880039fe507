#include "platform/linux/file_system_linux.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "names/folding.h"
#include "path/path.h"
#include "platform/console.h"
#include "platform/file_system.h"
#include "platform/linux/confined_opener.h"
#include "platform/linux/destination_medium.h"
#include "platform/linux/directory_reader.h"
#include "platform/linux/file_copy.h"
#include "platform/linux/lookup_cache.h"
#include "platform/linux/read_access.h"
#include "platform/linux/root_paths_linux.h"
#include "platform/linux/source_medium.h"
#include "platform/linux/system_error.h"
#include "rules/time_rule.h"

namespace mirt {

namespace {

bool is_absent(int errnum) { return errnum == ENOENT || errnum == ENOTDIR; }

// A source listing, where the backup folds letter case, leaves out the
// second of two names that fold alike there: copied, it would overwrite the
// first one's backup.
class LinuxListing : public Listing {
 public:
  LinuxListing(std::unique_ptr<DirectoryReader> reader, const char* dir, bool in_source)
      : reader_(std::move(reader)),
        dir_(dir),
        folding_(in_source ? destination_medium().folding() : NameFolding::exact) {}

  Found next(DirEntry* entry, std::string* err) override {
    DirectoryReader::Entry raw{};
    const int got = reader_->next(&raw);
    if (got < 0) {
      *err = system_error("getdents64", dir_, errno);
      return Found::failed;
    }
    if (got == 0) return Found::end;
    if (folding_ != NameFolding::exact && !seen_.insert(folded(raw.name, folding_)).second) {
      *err = "getdents64(" + join_path(dir_, raw.name) + "): " + kCaseTwinReason + "; left as it is";
      return Found::refused;
    }
    entry->name = raw.name;
    entry->is_directory = raw.type == DT_DIR;
    entry->is_link = raw.type == DT_LNK;
    if (raw.type == DT_UNKNOWN) {  // some file systems leave the type to a stat
      struct stat st;
      const bool known = fstatat(reader_->fd(), raw.name, &st, AT_SYMLINK_NOFOLLOW) == 0;
      entry->is_directory = known && S_ISDIR(st.st_mode);
      entry->is_link = known && S_ISLNK(st.st_mode);
    }
    return Found::entry;
  }

 private:
  const std::unique_ptr<DirectoryReader> reader_;
  std::string dir_;
  const NameFolding folding_;
  std::unordered_set<std::string> seen_;  // folded names listed so far
};

std::int64_t nanoseconds(const struct timespec& t) { return std::int64_t{t.tv_sec} * 1000000000 + t.tv_nsec; }

// A time outside the DOS range is compared as the destination keeps it.
bool same_time(const struct timespec& source, const struct timespec& destination) {
  if (const std::optional<bool> same = same_time_by_rule(nanoseconds(source), nanoseconds(destination), local_dos_step))
    return *same;
  return same_kept_time(source, destination);
}

// Two links that point at the same text.
bool same_link_target(const char* source, const char* destination) {
  char s[PATH_MAX], d[PATH_MAX];
  const ssize_t s_length = readlink(source, s, sizeof s);
  const ssize_t d_length = readlink(destination, d, sizeof d);
  return s_length >= 0 && s_length == d_length && std::memcmp(s, d, static_cast<std::size_t>(s_length)) == 0;
}

bool remove_children(DirectoryReader& reader, const std::string& path, std::uint64_t* removed, std::string* err);

// Removes one entry of an open directory, counted once it is gone; one that
// another program removed first is no failure, nor counted. O_NOFOLLOW keeps
// a directory that was swapped for a link from being entered: the link
// itself goes.
bool remove_at(int dirfd, const char* name, unsigned char type, const std::string& path, std::uint64_t* removed,
               std::string* err) {
  if (type == DT_DIR || type == DT_UNKNOWN) {
    const int fd = openat(dirfd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
      DirectoryReader child(fd);
      bool ok = remove_children(child, path, removed, err);
      if (unlinkat(dirfd, name, AT_REMOVEDIR) == 0) {
        ++*removed;
      } else if (ok) {
        *err = system_error("rmdir", path, errno);
        ok = false;
      }
      return ok;
    }
    if (errno != ENOTDIR && errno != ELOOP) {
      *err = system_error("open", path, errno);
      return false;
    }
  }
  if (unlinkat(dirfd, name, 0) == 0) {
    ++*removed;
  } else if (!is_absent(errno)) {
    *err = system_error("unlink", path, errno);
    return false;
  }
  return true;
}

bool remove_children(DirectoryReader& reader, const std::string& path, std::uint64_t* removed, std::string* err) {
  bool ok = true;
  DirectoryReader::Entry entry{};
  int got;
  while ((got = reader.next(&entry)) > 0) {
    const std::string name = entry.name;
    if (name == "." || name == "..") continue;
    std::string child_err;
    if (!remove_at(reader.fd(), name.c_str(), entry.type, join_path(path, name), removed, &child_err) && ok) {
      *err = child_err;  // the first failure names the run's problem; the rest still goes
      ok = false;
    }
  }
  if (got < 0 && ok) {
    *err = system_error("getdents64", path, errno);
    ok = false;
  }
  return ok;
}

class LinuxHeldDirectory : public HeldDirectory {
 public:
  LinuxHeldDirectory(int fd, std::string path, bool shortcuts)
      : held_(std::make_shared<HeldDescriptor>(fd)), path_(std::move(path)), shortcuts_(shortcuts) {}

  // Opens `name` below `dir` (or dir itself for AT_FDCWD) and holds it.
  static std::unique_ptr<HeldDirectory> open(int dir, const char* name, std::string path, bool shortcuts,
                                             std::string* err) {
    const int fd = open_source_directory(dir, name, path, err);
    if (fd < 0) return nullptr;
    return std::make_unique<LinuxHeldDirectory>(fd, std::move(path), shortcuts);
  }

  std::unique_ptr<Listing> list(std::string* err) override {
    std::unique_ptr<DirectoryReader> reader = held_->list();
    if (!reader) {
      *err = system_error("open", path_, errno);
      return nullptr;
    }
    return std::make_unique<LinuxListing>(std::move(reader), path_.c_str(), true);
  }

  EntryKind lookup(const char* name, std::string* err) override {
    EntryKind listed;
    if (shortcuts_ && cache_.find(*held_, name, &listed)) return listed;
    struct stat st;
    const int found = fstatat(held_->fd(), name, &st, AT_SYMLINK_NOFOLLOW);
    if (found == 0 && answered_for_another_spelling(name)) return EntryKind::missing;
    return lookup_result(found, st, join_path(path_, name), err);
  }

  std::unique_ptr<HeldDirectory> hold(const char* name, std::string* err) override {
    return open(held_->fd(), name, join_path(path_, name), shortcuts_, err);
  }

  // The first such name in listing order: the one a listing keeps of case
  // twins. Where the backup was seen to tell every spelling apart, none is
  // looked for, so the walks read no listing again for it.
  std::string spelled_otherwise(const char* name) override {
    if (destination_medium().known_exact()) return {};
    return cache_.spelled_otherwise(*held_, name);
  }

  MediumLimits medium_limits() override {
    struct stat st;
    if (!identity_ && !read_status(&st)) return {};
    return limits_of_device(identity_->first, held_->fd());
  }

  std::optional<std::int64_t> change_time() override {
    struct stat st;
    if (!read_status(&st)) return std::nullopt;
    return nanoseconds(st.st_ctim);
  }

  bool in_place(std::string* err) override {
    // While the descriptor is held its inode cannot be freed, so no other
    // directory can turn up under the same device and inode numbers.
    struct stat held, now;
    if (!identity_ && !read_status(&held)) {
      *err = system_error("fstat", path_, errno);
      return false;
    }
    if (stat(path_.c_str(), &now) != 0) {
      *err = system_error("stat", path_, errno);
      return false;
    }
    if (now.st_dev == identity_->first && now.st_ino == identity_->second) return true;
    *err = "stat(" + path_ + "): another directory stands there now";
    return false;
  }

 private:
  // Whether the entry a lookup of `name` found is listed under another
  // spelling only: a source that folds letter case (a stick restored from)
  // answers for `Foo` when asked for `FOO`. Told once per directory, without
  // writing, by looking the found name up in its other case: found there
  // while the listing lacks that spelling, the directory folds.
  bool answered_for_another_spelling(const char* name) {
    if (!folds_) {
      const std::string other = other_case(name, NameFolding::unicode);
      if (other == name) return false;
      struct stat st;
      folds_ = fstatat(held_->fd(), other.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !cache_.lists(*held_, other);
    }
    return *folds_ && !cache_.lists(*held_, name);
  }

  // The descriptor's status, read afresh. Its device and inode stay those of
  // the directory opened for as long as it is held, so whichever call reads
  // the status first learns them: a prune's first change time does, a walk
  // that changes nothing never needs them.
  bool read_status(struct stat* st) {
    if (fstat(held_->fd(), st) != 0) return false;
    identity_.emplace(st->st_dev, st->st_ino);
    return true;
  }

  const std::shared_ptr<HeldDescriptor> held_;
  const std::string path_;
  const bool shortcuts_;
  std::optional<std::pair<dev_t, ino_t>> identity_;
  std::optional<bool> folds_;
  LookupCache cache_;
};

// True, with errno EEXIST, when the open directory lists exactly `name`;
// true with the reason when it cannot be read.
bool lists(int dir, const char* name) {
  const int fd = openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return true;
  DirectoryReader reader(fd);
  DirectoryReader::Entry entry{};
  int got;
  while ((got = reader.next(&entry)) > 0) {
    if (std::strcmp(entry.name, name) == 0) {
      errno = EEXIST;
      return true;
    }
  }
  return got < 0;
}

// ELOOP and ENOTDIR from a guarded lookup mean a directory on the way is no
// longer one: say so rather than the system's riddle.
std::string guarded_error(const char* call, const char* path, int errnum) {
  if (errnum == ELOOP) return std::string(call) + "(" + path + "): a directory on the way is now a link; not followed";
  return system_error(call, path, errnum);
}

class LinuxFileSystem : public FileSystem {
 public:
  LinuxFileSystem(const RunRoots& roots, bool shortcuts)
      : opener_(roots.destination), shortcuts_(shortcuts), access_(shortcuts) {}

  std::unique_ptr<HeldDirectory> hold(const char* dir, std::string* err) override {
    return LinuxHeldDirectory::open(AT_FDCWD, dir, dir, shortcuts_, err);
  }

  std::unique_ptr<Listing> open_listing(const char* dir, std::string* err) override {
    const int fd = opener_.open_directory(dir);
    if (fd < 0) {
      *err = guarded_error("open", dir, errno);
      return nullptr;
    }
    return std::make_unique<LinuxListing>(std::make_unique<DirectoryReader>(fd), dir, !opener_.covers(dir));
  }

  EntryKind lookup(const char* path, std::string* err) override { return unguarded_.lookup(path, err); }

  bool same_file(const char* source, const char* destination) override {
    struct stat s, d;
    if (fstatat(AT_FDCWD, source, &s, AT_SYMLINK_NOFOLLOW) != 0 ||
        fstatat(AT_FDCWD, destination, &d, AT_SYMLINK_NOFOLLOW) != 0)
      return false;
    if (S_ISDIR(s.st_mode) || (s.st_mode & S_IFMT) != (d.st_mode & S_IFMT)) return false;
    if (s.st_size != d.st_size) return false;
    // Where links are copied without their time, a backup link's time is the
    // moment of its copy and tells nothing: its target does.
    if (S_ISLNK(s.st_mode) && destination_medium().may_follow_links()) return same_link_target(source, destination);
    if (!same_time(s.st_mtim, d.st_mtim)) return false;
    // Regular files must open for reading, as a copy would need; links and
    // special files are judged by their own metadata, since opening them
    // would follow the link or block on a pipe.
    return access_.readable(source, s) && access_.readable(destination, d);
  }

  bool newer_in_source(const char* source, const char* destination) override {
    struct stat s, d;
    if (fstatat(AT_FDCWD, source, &s, AT_SYMLINK_NOFOLLOW) != 0) return false;
    if (fstatat(AT_FDCWD, destination, &d, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT;
    return judge_backup(s, d) == BackupJudgement::replace;
  }

  bool make_directory(const char* path, std::string* err) override { return unguarded_.make_directory(path, err); }

  // The ".." of a mount point is the directory it is mounted on, and that
  // of "/" is "/" itself.
  bool volume_root(const char* dir, bool* root, std::string* err) override {
    const std::string above = join_path(dir, "..");
    struct stat here, parent;
    if (stat(dir, &here) != 0) {
      *err = system_error("stat", dir, errno);
      return false;
    }
    if (stat(above.c_str(), &parent) != 0) {
      *err = system_error("stat", above, errno);
      return false;
    }
    *root = here.st_dev != parent.st_dev || here.st_ino == parent.st_ino;
    return true;
  }

  VolumeNaming volume_naming() const override { return VolumeNaming::linux; }

  void learn_destination() override {
    const char* root = opener_.root().c_str();
    destination_medium().learn(root);
    const std::string dropped = destination_medium().drops();
    if (!dropped.empty()) write_stdout("note: " + std::string(root) + " does not keep " + dropped + "; copied without them\n");
  }

  bool make_durable(std::string* err) override {
    const std::string& root = opener_.root();
    const int dir = open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) {
      *err = system_error("open", root, errno);
      return false;
    }
    const bool synced = syncfs(dir) == 0;
    if (!synced) *err = system_error("syncfs", root, errno);
    close(dir);
    return synced;
  }

  bool remove_tree(const char* path, std::uint64_t* removed, std::string* err) override {
    const char* name;
    const int parent = opener_.open_parent(path, &name);
    if (parent < 0) {
      *err = guarded_error("open", path, errno);
      return false;
    }
    const bool ok = remove_at(parent, name, DT_DIR, path, removed, err);
    close(parent);
    return ok;
  }

  // A medium that folds case answers for the new spelling with the entry
  // itself (under another inode number through FUSE), so RENAME_NOREPLACE
  // would refuse; that no other entry has the name is read from the listing.
  // The new path's parent is opened through the same guard as the old's,
  // so a folder swapped for a link on the way moves nothing out of the backup.
  bool rename_entry(const char* path, const char* new_path, std::string* err) override {
    const char* name;
    const char* new_name;
    const int parent = opener_.open_parent(path, &name);
    const bool same_parent = parent_of(path) == parent_of(new_path);
    const int new_parent = parent < 0 || same_parent ? parent : opener_.open_parent(new_path, &new_name);
    const std::string new_last = last_name(new_path);
    const bool ok = new_parent >= 0 && !lists(new_parent, new_last.c_str()) &&
                    renameat(parent, name, new_parent, new_last.c_str()) == 0;
    const int saved = errno;
    if (new_parent >= 0 && new_parent != parent) close(new_parent);
    if (parent >= 0) close(parent);
    if (!ok) *err = guarded_error("rename", path, saved);
    return ok;
  }

  bool names_one_entry(const char* path, const char* other_path) override {
    const char* name;
    const int parent = opener_.open_parent(path, &name);
    if (parent < 0) return false;
    const std::string other = last_name(other_path);
    struct stat st;
    const bool one = fstatat(parent, other.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !lists(parent, other.c_str());
    close(parent);
    return one;
  }

  bool delete_file(const char* path, std::string* err) override {
    const char* name;
    const int parent = opener_.open_parent(path, &name);
    const bool ok = parent >= 0 && unlinkat(parent, name, 0) == 0;
    const int saved = errno;
    if (parent >= 0) close(parent);
    if (!ok) *err = guarded_error("unlink", path, saved);
    return ok;
  }

 private:
  const ConfinedOpener opener_;
  LinuxRootPaths unguarded_;
  const bool shortcuts_;
  ReadAccess access_;
};

}  // namespace

std::unique_ptr<FileSystem> make_linux_file_system(const RunRoots& roots, bool shortcuts) {
  return std::make_unique<LinuxFileSystem>(roots, shortcuts);
}

std::unique_ptr<FileSystem> make_file_system(const RunRoots& roots) { return make_linux_file_system(roots, true); }

std::string directory_argument(std::string_view dir) { return std::string(dir); }

}  // namespace mirt
