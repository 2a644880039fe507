#pragma once
// Changes below the destination root are made relative to directories opened
// from the root without following a link, so that a directory swapped for a
// link while a run is going on cannot lead a removal (or a listing that
// decides one) out of the backup.
//
// Where the kernel offers openat2, one call resolves the whole path beneath
// the root: RESOLVE_NO_SYMLINKS refuses every link on the way, the last
// component included, and RESOLVE_BENEATH refuses ".." out of the root, in
// the kernel and atomically, which is what opening one component at a time
// with O_NOFOLLOW proves step by step. That walk remains for kernels and
// sandboxes without openat2.
//
// The root is opened afresh each time, by its path, as every other call of
// the run names it: were it held, a root replaced mid-run would take the
// guarded listings, removals and copies one way and the lookups by path,
// which decide them, another.

#include <atomic>
#include <string>
#include <utility>

namespace mirt {

class ConfinedOpener {
 public:
  explicit ConfinedOpener(std::string root) : root_(std::move(root)) {}

  const std::string& root() const { return root_; }

  // True for a path strictly below the root, which is the only place the
  // guard applies: the roots themselves are the user's to name, links and all.
  bool below_root(const char* path) const;
  // The root itself or a path below it.
  bool covers(const char* path) const;

  // Opens the directory that holds `path` and points *name at the path's last
  // component. Below the root no link is followed (errno ELOOP or ENOTDIR
  // when one is met); elsewhere the path is taken as it is. -1 on failure.
  int open_parent(const char* path, const char** name) const;

  // Opens the directory `path` itself, under the same rule: below the root
  // not even the last component may be a link.
  int open_directory(const char* path) const;

 private:
  // The root opened, then `rest` (no leading separator) beneath it.
  int open_below(const std::string& rest) const;

  std::string root_;
  // A kernel without openat2, or a sandbox that refuses it, refuses every call.
  mutable std::atomic<bool> without_openat2_ = false;
};

}  // namespace mirt
