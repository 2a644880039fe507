// Without xcopy the copies are done here, with the effect of its switches:
// whole trees with empty and hidden entries, and each entry as the file copy
// makes it. The files of a tree are copied by a few workers while the walk
// goes on, and put in place a batch at a time once one sync has made them
// durable; their lines and failures are written in walk order. The single
// files the walk asks for join such a batch too, across calls, until the
// walk flushes it.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <unordered_set>
#include <utility>
#include <vector>

#include "names/folding.h"
#include "path/path.h"
#include "platform/console.h"
#include "platform/copier.h"
#include "platform/file_system.h"
#include "platform/linux/confined_opener.h"
#include "platform/linux/destination_medium.h"
#include "platform/linux/directory_reader.h"
#include "platform/linux/durable_batch.h"
#include "platform/linux/file_copy.h"
#include "platform/linux/ordered_jobs.h"
#include "platform/linux/source_medium.h"
#include "platform/linux/system_error.h"
#include "report.h"
#include "rules/no_room.h"
#include "versions/versions_keeper.h"
#include "workers.h"

namespace mirt {

namespace {

// A destination directory copies go into, held open until its last file is
// in place (and, for a tree copy, its own metadata set).
struct OpenTarget {
  OpenTarget(int held, ReplaceRule rule, bool umask_only, bool learn) : fd(held), rules(rule, umask_only, learn) {}
  ~OpenTarget() { close(fd); }
  OpenTarget(const OpenTarget&) = delete;
  OpenTarget& operator=(const OpenTarget&) = delete;
  const int fd;
  TargetDirectory rules;
};

// Two cores copy small files nearly twice as fast as one; past four the
// disk, not the processor, sets the pace.
int copy_workers() {
  if (const std::optional<int> fixed = fixed_workers()) return *fixed;
  return static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 4u));
}

class LinuxCopier : public Copier {
 public:
  LinuxCopier(Report& report, const RunRoots& roots, VersionsKeeper* versions)
      : report_(report),
        opener_(roots.destination),
        as_root_(geteuid() == 0),
        versions_(versions),
        file_copy_(versions),
        batch_(report),
        jobs_(copy_workers(), 64) {}

  void first_backup_copy(const char* source_root, const char* destination_root) override {
    copy_whole_tree(source_root, destination_root, ReplaceRule::only_newer, true);
  }

  void copy_directory(const char* source_dir, const char* destination_dir) override {
    copy_whole_tree(source_dir, destination_dir, ReplaceRule::always, false);
  }

  void copy_directory_metadata(const char* source_dir, const char* destination_dir) override {
    // A rename into the directory would move the time set here.
    flush();
    struct stat want, have;
    if (stat(source_dir, &want) != 0) return report_.failure(system_error("stat", source_dir, errno));
    // The backup's root is the user's to name, a link and all; below it no
    // link is followed.
    const bool root = !opener_.below_root(destination_dir);
    const MediumLimits from = limits_of_device(want.st_dev, source_dir);
    // A cheap look first: a run where nothing changed opens nothing here.
    if (fstatat(AT_FDCWD, destination_dir, &have, root ? 0 : AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(have.st_mode) &&
        !directory_metadata_differs(have, with_own_metadata(want, have, from)))
      return;
    const auto keep = [&](int dir, const std::string& path) {
      if (dir < 0) return report_.failure(system_error("open", path, errno));
      keep_directory_metadata(dir, want, from, path);
      close(dir);
    };
    if (root) return keep(open(destination_dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC), destination_dir);
    into_parent(destination_dir, [&](const DestinationEntry& place) {
      keep(openat(place.dir, place.name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW), place.path);
    });
  }

  void copy_file(const char* source_file, const char* destination_dir) override {
    std::string source = source_file;
    std::string destination = destination_dir + last_name(source);
    struct stat st;
    std::string err;
    std::shared_ptr<OpenTarget> target;
    if (fstatat(AT_FDCWD, source_file, &st, AT_SYMLINK_NOFOLLOW) != 0)
      err = system_error("lstat", source, errno);
    else
      target = file_directory(destination_dir, destination, &err);
    if (!target) {
      CopyOutcome failed;
      failed.failures.push_back(std::move(err));
      return after_copies([this, failed = std::move(failed)] { say_copy(failed, CopyOf::single_file); });
    }
    jobs_.run([this, target, source = std::move(source), destination = std::move(destination),
               st]() -> OrderedJobs::HandBack {
      DestinationEntry place{target->fd, last_name(destination), destination};
      PendingCopy copy = file_copy_.write(source, place, st, target->rules);
      return put_in_place_later(target, std::move(place), std::move(copy), CopyOf::single_file, S_ISREG(st.st_mode));
    });
  }

  void flush() override {
    jobs_.finish();
    batch_.flush();
    // What the walk does next may change the directory: it is opened afresh.
    held_file_directory_.reset();
  }

  // One at a time: copies side by side would each take a share of the room
  // and none fit. In the order they were first tried, the walk's.
  void retry_short_of_room() override {
    flush();
    const std::vector<ShortOfRoom> again = std::move(short_of_room_);
    short_of_room_.clear();
    short_of_room_names_.clear();
    retrying_ = true;
    std::set<std::pair<std::string, std::string>> directories;
    for (const ShortOfRoom& copy : again) {
      if (copied_since(copy)) continue;
      // The oldest kept versions give way, one run at a time, before the copy fails.
      for (;;) {
        still_short_.reset();
        copy_file(copy.source.c_str(), join_path(parent_of(copy.destination), "").c_str());
        flush();
        if (!still_short_) break;
        const std::string dropped = versions_ ? versions_->drop_oldest() : std::string();
        if (dropped.empty()) {
          report_.failure(no_room_error(still_short_->destination, still_short_->bytes,
                                        room_left(parent_of(still_short_->destination))));
          break;
        }
        write_stdout("dropped the versions of the run of " + dropped + " to make room for " + copy.destination +
                     "\n");
      }
      directories.insert({parent_of(copy.source), parent_of(copy.destination)});
    }
    retrying_ = false;
    // A copy put in place changed its directory's time, set before.
    for (const auto& [source_dir, destination_dir] : directories)
      copy_directory_metadata(source_dir.c_str(), destination_dir.c_str());
  }

  bool working() const override { return jobs_.working() || batch_.syncing(); }

  // Links are copied as links, and nothing is written through one.
  bool follows_links() const override { return false; }

  std::size_t longest_path() const override { return 0; }

 private:
  void begin() {
    flush_stdout();
    copied_ = 0;
  }

  void end() { write_stdout(std::to_string(copied_) + " File(s) copied\n"); }

  // A tree's copies are counted by its closing line; a single file's copy
  // is an operation of its own, with a count line of its own.
  enum class CopyOf { tree, single_file };

  void say_copy(const CopyOutcome& outcome, CopyOf of) {
    if (of == CopyOf::single_file) begin();
    say(outcome);
    // A copy that did not get in once the run ended is one of the entries
    // the run no longer reached, which it does not list.
    if (of == CopyOf::single_file && !(report_.ended() && outcome.line.empty())) end();
  }

  void say(const CopyOutcome& outcome) {
    if (outcome.short_of_room) return lacked_room(*outcome.short_of_room);
    for (const std::string& failure : outcome.failures) report_.failure(failure);
    if (!outcome.kept_newer.empty()) report_.kept_newer(outcome.kept_newer);
    if (!outcome.not_kept.empty() && links_not_kept_.insert(outcome.not_kept).second)
      report_.link_not_kept(outcome.not_kept, opener_.root());
    if (!outcome.replaced_not_kept.empty()) write_stdout(outcome.replaced_not_kept);
    if (outcome.replaced_kept) report_.kept_replaced();
    if (outcome.line.empty()) return;
    write_stdout(outcome.line);
    ++copied_;
    report_.copied(1, outcome.bytes);
  }

  // Nothing of a first try short of room is said: its other failures, if
  // they still hold, are said by its second.
  void lacked_room(const ShortOfRoom& copy) {
    // A source folder that changed as the run went on is brought across a
    // second time, its copies short of room with it: each is tried once.
    if (!retrying_) {
      if (short_of_room_names_.insert(copy.destination).second) short_of_room_.push_back(copy);
      return;
    }
    still_short_ = copy;
  }

  // By a second pass over a source folder that changed as the run went on,
  // once the prune had made room.
  static bool copied_since(const ShortOfRoom& copy) {
    struct stat from, to;
    return lstat(copy.source.c_str(), &from) == 0 && lstat(copy.destination.c_str(), &to) == 0 &&
           from.st_size == to.st_size && same_kept_time(from.st_mtim, to.st_mtim);
  }

  // Root may use the room kept back for it. Nothing when the medium gives no
  // count (fusefat says it has no blocks at all).
  std::optional<std::uint64_t> room_left(const std::string& dir) const {
    struct statvfs fs;
    if (statvfs(dir.c_str(), &fs) != 0 || fs.f_blocks == 0) return std::nullopt;
    return static_cast<std::uint64_t>(as_root_ ? fs.f_bfree : fs.f_bavail) * fs.f_frsize;
  }

  // A failure of the walk's own, said after the copies given before it.
  void say_failure(std::string message) {
    after_copies([this, message = std::move(message)] { report_.failure(message); });
  }

  // Runs `action` on the walk's thread once the copies given before it are in place.
  void after_copies(std::function<void()> action) {
    jobs_.later([this, action = std::move(action)]() mutable { batch_.add(std::move(action)); });
  }

  // Copies are put in place a batch at a time, after one sync. Only a
  // single regular file's copy may be synced on its own: a tree copy's batch
  // is synced with its file system, the directories it made included, and a
  // link or special file is metadata, which only such a sync is sure to write.
  OrderedJobs::HandBack put_in_place_later(std::shared_ptr<OpenTarget> target, DestinationEntry place, PendingCopy copy,
                                           CopyOf of, bool regular) {
    return [this, target = std::move(target), place = std::move(place), copy = std::move(copy), of, regular]() mutable {
      if (copy.temporary.empty())
        return batch_.add([this, outcome = std::move(copy.outcome), of] { say_copy(outcome, of); });
      // Read before the settle below takes them over.
      const int dir = target->fd;
      const std::string dir_path = parent_of(place.path);
      const off_t bytes = copy.bytes;
      const bool may_sync_alone = of == CopyOf::single_file && regular;
      batch_.add_copy(dir, dir_path, bytes, may_sync_alone,
                      [this, target = std::move(target), place = std::move(place), copy = std::move(copy),
                       of](DurableBatch::Synced synced) mutable {
                        if (synced == DurableBatch::Synced::left_to_copy) file_copy_.sync_alone(copy, place);
                        if (synced == DurableBatch::Synced::failed)
                          file_copy_.discard(copy, place);
                        else
                          file_copy_.put_in_place(copy, place);
                        say_copy(copy.outcome, of);
                      });
    };
  }

  // One copier operation: its lines, then its count.
  // The single files' copies still waiting are settled first, with their
  // lines: a tree's batches are its own.
  void copy_whole_tree(const char* source, const char* destination, ReplaceRule rule, bool root) {
    flush();
    begin();
    into_parent(destination, [&](const DestinationEntry& place) {
      struct stat st;
      if (stat(source, &st) != 0)
        say_failure(system_error("stat", source, errno));
      else
        copy_tree(source, st, place, rule, root, nullptr);
      flush();
    });
    end();
  }

  // Runs `copy` on the destination entry with its directory opened through
  // the guard: below the destination root no link is followed on the way.
  template <typename Copy>
  void into_parent(const char* destination, Copy copy) {
    const char* name;
    const int dir = opener_.open_parent(destination, &name);
    if (dir < 0) return report_.failure(parent_open_error(destination, errno));
    copy(DestinationEntry{dir, name, destination});
    close(dir);
  }

  static std::string parent_open_error(const std::string& destination, int reason) {
    const std::string parent = parent_of(destination);  // empty for "/", which holds itself
    return system_error("open", parent.empty() ? destination : parent, reason);
  }

  // The directory a single file is copied into, opened through the guard
  // as into_parent opens it. Kept for the next file into the same directory,
  // so that a batch holds one descriptor per directory, not one per file.
  std::shared_ptr<OpenTarget> file_directory(const std::string& directory, const std::string& destination,
                                             std::string* err) {
    if (held_file_directory_ && held_file_directory_path_ == directory) return held_file_directory_;
    held_file_directory_.reset();
    const char* name;
    const int dir = opener_.open_parent(destination.c_str(), &name);
    if (dir < 0) {
      *err = parent_open_error(destination, errno);
      return nullptr;
    }
    // One file or a few: neither the owner new files get nor the default
    // access list is worth learning here.
    held_file_directory_ = std::make_shared<OpenTarget>(dir, ReplaceRule::always, false, false);
    held_file_directory_path_ = directory;
    return held_file_directory_;
  }

  // `st` is the source directory's stat; `parent` the rules of the directory
  // of the tree it is copied into, null at the top. Only a root the user
  // named may be reached through a link.
  void copy_tree(const std::string& source, const struct stat& st, const DestinationEntry& place, ReplaceRule rule,
                 bool root, const TargetDirectory* parent) {
    // Where the source's medium keeps no modes the new directory gets what
    // the user's new directories get; otherwise it opens to others only once
    // its own mode is set.
    const MediumLimits source_keeps = limits_of_device(st.st_dev, source.c_str());
    const bool created = mkdirat(place.dir, place.name.c_str(), source_keeps.modes ? 0700 : 0777) == 0;
    if (!created && errno != EEXIST) return say_failure(name_error("mkdir", place.path, errno));
    const int to = openat(place.dir, place.name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | (root ? 0 : O_NOFOLLOW));
    if (to < 0) {
      // What stands there is a file or a link: never written through.
      const int reason = errno == ELOOP ? ENOTDIR : errno;
      return say_failure(system_error("mkdir", place.path, reason));
    }
    // Nothing in a directory made just now can be newer than its source.
    // A directory made just now was given its parent's default access list, or none.
    const bool umask_only = created && parent ? parent->umask_alone : umask_alone(to);
    const auto target = std::make_shared<OpenTarget>(to, created ? ReplaceRule::always : rule, umask_only, true);
    const int from = open(source.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK);
    if (from < 0) {
      say_failure(system_error("open", source, errno));
    } else {
      DirectoryReader reader(from);
      DirectoryReader::Entry entry{};
      // Of two names that differ only in letter case, on a medium that
      // folds case the second would overwrite the first's copy.
      const NameFolding folding = destination_medium().folding();
      std::unordered_set<std::string> seen;
      int got = 0;
      // A run that ended (its medium went away) copies nothing more.
      while (!report_.ended() && (got = reader.next(&entry)) > 0) {
        const std::string name = entry.name;
        if (name == "." || name == "..") continue;
        std::string child_source = join_path(source, name);
        if (folding != NameFolding::exact && !seen.insert(folded(name, folding)).second) {
          say_failure("getdents64(" + child_source + "): " + kCaseTwinReason + "; left as it is");
          continue;
        }
        DestinationEntry child_place{to, name, join_path(place.path, name)};
        // A regular file that replaces whatever is there needs no look before
        // it is opened; the open file's is the one its copy is made from.
        const bool listed_file = entry.type == DT_REG && target->rules.rule == ReplaceRule::always;
        struct stat child {};
        if (!listed_file && fstatat(from, entry.name, &child, AT_SYMLINK_NOFOLLOW) != 0) {
          say_failure(system_error("lstat", child_source, errno));
        } else if (!listed_file && S_ISDIR(child.st_mode)) {
          copy_tree(child_source, child, child_place, target->rules.rule, false, &target->rules);
        } else {
          jobs_.run([this, target, child_source = std::move(child_source), child_place = std::move(child_place),
                     listed_file, child]() -> OrderedJobs::HandBack {
            PendingCopy copy = listed_file ? file_copy_.write_file(child_source, child_place, target->rules)
                                           : file_copy_.write(child_source, child_place, child, target->rules);
            return put_in_place_later(target, std::move(child_place), std::move(copy), CopyOf::tree,
                                      listed_file || S_ISREG(child.st_mode));
          });
        }
      }
      if (got < 0) say_failure(system_error("getdents64", source, errno));
    }
    // Once its files are in: their arrival changes its time.
    after_copies([this, target, st, source_keeps, path = place.path] {
      keep_directory_metadata(target->fd, st, source_keeps, path);
    });
  }

  // What a directory shares with its source: mode, owner (as root) and
  // modification time, as far as the destination keeps them and at the
  // precision it keeps times. Asked of every directory on every run, so that
  // one made by a run that was killed before it got them is repaired by the
  // next, and nothing the medium cannot keep is set again on every run.
  bool directory_metadata_differs(const struct stat& have, const struct stat& want) const {
    return mode_differs(have, want) || owner_differs(have, want) || time_differs(have, want);
  }

  bool mode_differs(const struct stat& have, const struct stat& want) const {
    return destination_medium().keeps_modes() && (have.st_mode & 07777) != wanted_mode(have, want);
  }

  bool owner_differs(const struct stat& have, const struct stat& want) const {
    return keeps_owners() && !owner_refused(have) && (have.st_uid != want.st_uid || have.st_gid != want.st_gid);
  }

  bool time_differs(const struct stat& have, const struct stat& want) const {
    return !same_kept_time(want.st_mtim, have.st_mtim, false);
  }

  bool keeps_owners() const { return as_root_ && destination_medium().keeps_owners(); }

  bool owner_refused(const struct stat& dir) const { return owner_refused_.count({dir.st_dev, dir.st_ino}) != 0; }

  // The source's mode, less what a directory refused its owner may not keep.
  mode_t wanted_mode(const struct stat& have, const struct stat& want) const {
    return owner_refused(have) ? rights_for_owner(want.st_mode & 07777, want, have) : want.st_mode & 07777;
  }

  // Each of owner, mode and time is set only where it differs; a directory
  // whose status cannot be read gets all three, but the mode and owner of a
  // source whose medium keeps none.
  void keep_directory_metadata(int dir, const struct stat& source, const MediumLimits& from, const std::string& path) {
    struct stat have;
    const bool seen = fstat(dir, &have) == 0;
    const struct stat st = seen ? with_own_metadata(source, have, from) : source;
    const bool owner = seen ? owner_differs(have, st) : keeps_owners() && from.owners;
    if (owner && fchown(dir, st.st_uid, st.st_gid) != 0) {
      report_.failure(system_error("fchown", path, errno));
      if (seen) owner_refused_.insert({have.st_dev, have.st_ino});
    }
    // After the owner, whose change may clear set-id bits: then the mode is
    // set again, and a refused owner narrows it.
    if (destination_medium().keeps_modes() && (seen || from.modes) && (!seen || owner || mode_differs(have, st)) &&
        fchmod(dir, seen ? wanted_mode(have, st) : st.st_mode & 07777) != 0)
      report_.failure(system_error("fchmod", path, errno));
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    if ((!seen || time_differs(have, st)) && futimens(dir, times) != 0)
      report_.failure(system_error("futimens", path, errno));
  }

  Report& report_;
  const ConfinedOpener opener_;
  const bool as_root_;
  VersionsKeeper* const versions_;
  FileCopy file_copy_;
  int copied_ = 0;
  // Directories whose owner the destination refused in this run: a tree
  // copy sets a directory's metadata and the prune walk asks again, and the
  // refusal is said once.
  std::set<std::pair<dev_t, ino_t>> owner_refused_;
  // Source links the medium cannot hold, said once in this run: a source
  // folder that changed as the run began is brought across a second time.
  std::unordered_set<std::string> links_not_kept_;
  std::vector<ShortOfRoom> short_of_room_;  // in walk order, to be tried again
  std::unordered_set<std::string> short_of_room_names_;
  bool retrying_ = false;
  std::optional<ShortOfRoom> still_short_;  // the copy tried again, short of room once more
  DurableBatch batch_;
  std::shared_ptr<OpenTarget> held_file_directory_;
  std::string held_file_directory_path_;
  OrderedJobs jobs_;  // last: its workers stop before what they use goes
};

}  // namespace

std::unique_ptr<Copier> make_copier(Report& report, const RunRoots& roots, VersionsKeeper* versions) {
  return std::make_unique<LinuxCopier>(report, roots, versions);
}

}  // namespace mirt