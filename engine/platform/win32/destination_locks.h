#pragma once
// Changes below the destination root are made while every directory from the
// root down to the one changed is held open without delete sharing, each one
// checked to be a real directory and not a reparse point. A held directory
// cannot be renamed or replaced, so a path through the held chain names what
// was checked: a directory swapped for a link while the run goes on is never
// entered by a removal or by a listing that decides one.

#include <windows.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace mirt::win32 {

class LockedDirectory;
using LockedChain = std::vector<std::shared_ptr<LockedDirectory>>;

class DestinationLocks {
 public:
  explicit DestinationLocks(std::wstring root) : root_(std::move(root)) {}

  // True for the root and every path below it: the backup's side of a run.
  bool covers(const std::wstring& path) const;

  // Holds the chain from the root down to `dir` (inclusive) into *chain and
  // returns true. A path not below the root is taken as it is: true with an
  // empty chain. False with *err when a directory on the way is a link, or
  // cannot be opened.
  bool hold(const std::wstring& dir, LockedChain* chain, std::string* err);

  // The same for the directory that holds `path`.
  bool hold_parent(const std::wstring& path, LockedChain* chain, std::string* err);

 private:
  std::wstring root_;
  // The directories held last, by depth: nested listings share their common
  // ancestors instead of opening them again.
  std::vector<std::pair<std::wstring, std::weak_ptr<LockedDirectory>>> held_;
};

// True when the open handle and the path both show a real directory. Both
// are asked: Windows tells a reparse point by the handle, Wine only by the
// path, which no longer changes once the handle holds it.
bool is_held_real_directory(HANDLE handle, const std::wstring& path);

}  // namespace mirt::win32
