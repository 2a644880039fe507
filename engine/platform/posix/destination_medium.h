#pragma once
// What the destination's file system keeps, as it answers itself: asked once
// per run on a probe file in the destination root, never guessed from the
// file system's name. USB sticks (exFAT, FAT32) and shares (sshfs) drop
// letter case, fine times, permission bits or owners; the copier then keeps
// what the medium can hold and compares what it reads back at the medium's
// own precision, so that a run converges instead of failing or copying the
// same files again on every run. Until it has been asked (a preview asks
// nothing) every answer is that of a file system that keeps everything.

#include <sys/stat.h>

#include <cstdint>
#include <ctime>
#include <map>
#include <mutex>
#include <string>

namespace mirt {

class DestinationMedium {
 public:
  // Writes, reads back and removes one probe file in `root`. A root where no
  // probe can be made leaves every answer as it was.
  void learn(const char* root);

  // Two names that differ only in letter case name one entry there.
  bool folds_case() const { return folds_case_; }
  // Setting a link's owner or time may reach its target: a FUSE file system
  // is handed the path, and sshfs's server follows the link.
  bool may_follow_links() const { return via_fuse_; }
  bool keeps_modes() const { return keeps_modes_; }
  // Owners other than the mount's own (asked only as root).
  bool keeps_owners() const { return keeps_owners_; }

  // The time the medium keeps for `t`, from what it gave back for a probe:
  // cut to its step where it keeps any time, asked of the medium for a time
  // it alters otherwise (exFAT stores 1975 as 1980, FAT32 as 2103). A time
  // nothing could be learnt about comes back as it is.
  struct timespec kept(const struct timespec& t);

  // The note for the run's output on what this medium drops; empty when it
  // keeps everything the copier writes.
  std::string drops() const;

 private:
  struct timespec asked_of_probe(const struct timespec& t);
  struct timespec cut_to_step(const struct timespec& t) const;

  std::mutex lock_;  // kept() is asked from the copy workers and the look-ahead
  std::string root_;
  bool learnt_ = false;
  bool folds_case_ = false;
  bool via_fuse_ = false;
  bool keeps_modes_ = true;
  bool keeps_owners_ = true;
  long step_ns_ = 1;
  bool keeps_any_time_ = true;  // a time outside 1980-2107 reads back as it was set
  std::map<std::int64_t, struct timespec> altered_;  // by source seconds, for times it does not keep
};

// The one medium of the process: the file services learn it, the copier and
// the same-file test ask it.
DestinationMedium& destination_medium();

// Equal as the destination keeps them.
bool same_kept_time(const struct timespec& source, const struct timespec& destination);

}  // namespace mirt
