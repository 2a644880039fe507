#pragma once
// What the destination's file system keeps, as it answers itself: asked once
// per run on probe entries in the destination root, never guessed from the
// file system's name. USB sticks (exFAT, FAT32) and shares (sshfs) drop
// letter case, fine times, permission bits, owners or links; the copier then
// keeps what the medium can hold and compares what it reads back at the
// medium's own precision, so that a run converges instead of failing or
// copying the same files again on every run. Until it has been asked (a
// preview asks nothing) every answer is that of a file system that keeps
// everything.

#include <sys/stat.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "names/folding.h"

namespace mirt {

class DestinationMedium {
 public:
  DestinationMedium();

  // Writes, reads back and removes one probe file and one probe link in
  // `root`. A root where no probe file can be made leaves every answer as it
  // was.
  void learn(const char* root);

  // How names are told apart there: two names that fold alike name one
  // entry. Asked of a probe named with ASCII letters and of one with é.
  NameFolding folding() const { return folding_; }
  // Told apart exactly, as the probes showed; false until they answered.
  bool known_exact() const { return learnt_ && folding_ == NameFolding::exact; }
  // Setting a link's owner or time may reach its target: a FUSE file system
  // is handed the path, and sshfs's server follows the link.
  bool may_follow_links() const { return via_fuse_; }
  bool keeps_modes() const { return keeps_modes_; }
  // A file renamed keeps its time (fusefat gives it the rename's).
  bool keeps_time_on_rename() const { return keeps_time_on_rename_; }
  // Owners other than the mount's own (asked only as root).
  bool keeps_owners() const { return keeps_owners_; }
  // Symbolic links: FAT32 and exFAT have none (their FUSE drivers refuse
  // with ENOSYS, the kernel's drivers with EPERM).
  bool keeps_links() const { return keeps_links_; }

  // The time the medium keeps for `t`: cut to its step within the DOS
  // range; outside it, what it gave back when a probe was given that time,
  // and nothing when that was not the time (exFAT stores 1975 as 1980,
  // FAT32 as 2103, sshfs gives time 0 the moment of the call). Before the
  // medium is learnt, `t` itself. Without `may_probe` a time not asked yet
  // is taken as kept at the medium's step: the prune walk, which lists the
  // destination root, must never meet a probe.
  std::optional<struct timespec> kept(const struct timespec& t, bool may_probe = true);

  // False for a file size the destination has refused in this run (FAT32
  // keeps files below 4 GiB): such files are refused before a byte is written.
  bool holds_size(off_t size) const { return size < refused_size_.load(); }
  void refuse_size(off_t size);

  // 0 when the medium takes a name with the characters `name` holds of
  // those some medium refuses (`: ? * " < > | \`, control characters,
  // letters beyond ASCII, a trailing dot or space), else the code its driver
  // refused an empty probe named with such a character with: a copy under
  // that name is then refused before a byte of it is written. Each kind is
  // asked once per run, and a name with none of them asks nothing.
  int refused_name_code(const std::string& name);

  // The note for the run's output on what this medium drops; empty when it
  // keeps everything the copier writes.
  std::string drops() const;

 private:
  std::optional<struct timespec> asked_of_probe(const struct timespec& t);
  int asked_of_name_probe(std::size_t kind);

  std::mutex lock_;  // kept() is asked from the copy workers and the look-ahead
  std::string root_;
  std::atomic<bool> learnt_{false};
  NameFolding folding_ = NameFolding::exact;
  bool via_fuse_ = false;
  bool keeps_modes_ = true;
  bool keeps_time_on_rename_ = true;
  bool keeps_owners_ = true;
  bool keeps_links_ = true;
  long step_ns_ = 1;
  std::map<std::int64_t, std::optional<struct timespec>> outside_dos_;  // by source seconds
  std::atomic<off_t> refused_size_{std::numeric_limits<off_t>::max()};
  // By kind of suspect character: -1 not asked yet, else the code a name
  // with it is refused with (0: it is not).
  std::array<std::atomic<int>, 12> name_codes_;
};

// The one medium of the process: the file services learn it, the copier and
// the same-file test ask it.
DestinationMedium& destination_medium();

// "call(path): reason", where a name the destination cannot store is said
// as such, with the driver's code: exFAT refuses ':' and '?' with ENOENT,
// FAT32 non-ASCII names with EPERM, NTFS with windows_names with EINVAL.
// Only for a call made in a directory held open, where the name is the one
// thing that can be missing.
std::string name_error(const char* call, const std::string& path, int errnum);

// Equal as the destination keeps them; true for a source time the
// destination cannot keep at all, which then cannot tell two files apart.
bool same_kept_time(const struct timespec& source, const struct timespec& destination, bool may_probe = true);

}  // namespace mirt
