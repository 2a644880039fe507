#pragma once
// Reads an open directory in large getdents64 batches: a directory of a few
// hundred entries costs one or two system calls instead of one per entry.

#include <cstddef>
#include <memory>

namespace mirt {

class DirectoryReader {
 public:
  // Takes ownership of the descriptor.
  explicit DirectoryReader(int fd);
  ~DirectoryReader();
  DirectoryReader(const DirectoryReader&) = delete;
  DirectoryReader& operator=(const DirectoryReader&) = delete;

  struct Entry {
    const char* name;
    unsigned char type;  // DT_* as the kernel gives it, DT_UNKNOWN included
  };
  // 1 with an entry, 0 at the end, -1 with errno set.
  int next(Entry* entry);
  int fd() const { return fd_; }

 private:
  int fd_;
  std::unique_ptr<char[]> buffer_;
  long filled_ = 0;
  long offset_ = 0;
};

}  // namespace mirt
