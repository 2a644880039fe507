#pragma once
// Open handles of the directories that the latest stats named, so that a
// stat walks one name instead of the whole path: on a deep tree the kernel
// spends most of a stat on the path's leading directories. A handle names
// the directory as it was when opened; the few most recently used are kept.

#include <string>

namespace mirt {

class DirectoryHandles {
 public:
  DirectoryHandles() = default;
  ~DirectoryHandles();
  DirectoryHandles(const DirectoryHandles&) = delete;
  DirectoryHandles& operator=(const DirectoryHandles&) = delete;

  // A descriptor of the path's directory, with *name set to the last part;
  // AT_FDCWD with the whole path when the directory cannot be opened, so
  // that a failure carries the same reason as a stat of the whole path.
  int directory_of(const char* path, const char** name);
  void clear();

 private:
  struct Slot {
    std::string dir;
    int fd = -1;
    unsigned long used = 0;
  };
  static constexpr int kSlots = 8;
  Slot slots_[kSlots];
  unsigned long clock_ = 0;
};

}  // namespace mirt
