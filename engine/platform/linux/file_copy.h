#pragma once
// One entry of the source copied to its place in the destination, with the
// effect of xcopy's switches where the file systems allow: a regular file's
// data with its holes, its extended attributes, owner and group (as root),
// permission bits and times to the nanosecond; a link as a link; a pipe,
// socket or device made anew. The copy is written under a temporary name
// beside its target and renamed over it only once its data is on stable
// storage, so an interrupted run or a power cut leaves the old entry or the
// new one, never a torn one. Safe on several threads.

#include <sys/stat.h>
#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace mirt {

class VersionsKeeper;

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

// What the newer-files rule does with a backup entry.
enum class BackupJudgement { replace, keep, keep_newer };

// A backup copy left empty (by a power cut, or by another tool) is no copy
// of a source that has data, whatever its time says. Times are compared at
// the precision the destination keeps: a copy on a medium that keeps whole
// seconds is never older than its source, nor newer; where it cannot keep
// the source's time at all, only a change of size tells, and no copy is
// known to be newer. A directory where the source has a file is no version
// of it, whatever its time.
BackupJudgement judge_backup(const struct stat& source, const struct stat& backup);

// True when a new file in the open directory `dir` gets the open's mode less
// the umask: the directory has no default access list.
bool umask_alone(int dir);

// The rights a copy may keep when the destination refused it the source's
// owner: no set-id bit for an owner or group it does not have, and no group
// rights for a group that is not the source's, which would open the data to
// that group or run it as root.
mode_t rights_for_owner(mode_t mode, const struct stat& source, const struct stat& copy);

// One entry of the destination: the directory that holds it, held open so
// that no link swapped in on the way can redirect a write, and its name;
// the path is for messages.
struct DestinationEntry {
  int dir;
  std::string name;
  std::string path;
};

// A copy that failed for lack of room on the destination's medium, to be
// tried again once the run has freed what it frees.
struct ShortOfRoom {
  std::string source;
  std::string destination;
  std::uint64_t bytes = 0;  // what the copy needs
};

// What one entry's copy has to say, said in walk order by the walk's thread.
struct CopyOutcome {
  std::vector<std::string> failures;
  std::string line;         // "source -> destination" for a copy made
  std::string kept_newer;   // the destination, when the rule kept it as newer than its source
  std::string not_kept;     // the source, when it is a link the destination cannot hold
  std::uint64_t bytes = 0;  // the data the copy holds
  // Set instead of the failures when the medium had no room for the copy.
  std::optional<ShortOfRoom> short_of_room;
  bool replaced_kept = false;     // the file it replaced went into the versions folder
  std::string replaced_not_kept;  // the line that says why the replaced file could not
};

// A copy written under its temporary name, waiting to be put in place.
struct PendingCopy {
  CopyOutcome outcome;    // failures so far, and the line to say once in place
  std::string temporary;  // empty when nothing waits: kept by the rule, or failed
  off_t bytes = 0;        // data written
  // A regular file's times, set once more in place where the rename loses them.
  bool retime = false;
  struct timespec times[2] = {};
};

class FileCopy {
 public:
  // Files a copy replaces go into `versions` first, where it keeps anything.
  explicit FileCopy(VersionsKeeper* versions);

  // Writes the source entry `st` describes under a temporary name beside
  // `place`, unless the rule keeps what is there or it is a link the medium
  // cannot hold. Failures are in the outcome; a failed copy leaves nothing
  // behind. Its data is not yet durable: the caller syncs it, a batch of
  // copies at a time, before it is put in place, as a copy that counts as
  // current must never be a file of the source's size and time whose data
  // was still in memory at a power cut.
  PendingCopy write(const std::string& source, const DestinationEntry& place, const struct stat& st,
                    TargetDirectory& target_dir);
  // The same, whatever the rule, for a regular file known as one by its
  // directory's listing: the open file is its only look.
  PendingCopy write_file(const std::string& source, const DestinationEntry& place, TargetDirectory& target_dir);

  // Makes a regular file's copy durable by itself, data and size both (a
  // sparse copy's size alone would read as zeros). A failure is in the
  // outcome, and the copy is discarded.
  void sync_alone(PendingCopy& copy, const DestinationEntry& place);

  // Renames the copy over `place`, once its data is durable. A failure is
  // in the outcome, and then nothing is said to be copied.
  void put_in_place(PendingCopy& copy, const DestinationEntry& place);

  // Removes the temporary: `place` keeps what it holds.
  void discard(PendingCopy& copy, const DestinationEntry& place);

 private:
  void set_aside_replaced(PendingCopy& copy, const DestinationEntry& place);
  // Runs `write_entry(temporary, copy, err)` on a fresh temporary name
  // beside `place`, and removes what it left when it fails.
  template <typename Write>
  PendingCopy under_temporary(const std::string& source, const DestinationEntry& place, Write write_entry);
  // `replaced` names the entry of temporary.dir the copy is to replace.
  bool write_regular(const std::string& source, const DestinationEntry& temporary, const std::string& replaced,
                     TargetDirectory& target_dir, PendingCopy* copy, std::string* err);
  // False, said in *outcome, when the destination refused the owner.
  bool keep_owner(int out, const struct stat& st, const std::string& path, TargetDirectory& target_dir,
                  CopyOutcome* outcome);
  bool write_link(const std::string& source, const DestinationEntry& temporary, const struct stat& st,
                  CopyOutcome* outcome, std::string* err);
  bool write_special(const DestinationEntry& temporary, const struct stat& st, CopyOutcome* outcome,
                     std::string* err);
  bool keep_metadata_nofollow(const DestinationEntry& temporary, const struct stat& st, CopyOutcome* outcome,
                              std::string* err);

  VersionsKeeper* const versions_;
  const bool as_root_;
  const mode_t umask_;
  const unsigned long pid_;  // in temporary names
  std::atomic<unsigned long> temporaries_{0};
};

}  // namespace mirt
