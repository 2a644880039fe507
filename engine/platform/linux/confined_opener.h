#pragma once
// Changes below the destination root are made relative to directories opened
// one component at a time, never following a link, so that a directory
// swapped for a link while a run is going on cannot lead a removal (or a
// listing that decides one) out of the backup.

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

 private:
  std::string root_;
};

}  // namespace mirt
