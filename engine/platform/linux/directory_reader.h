#pragma once
// Reads an open directory in large getdents64 batches: a directory of a few
// hundred entries costs one or two system calls instead of one per entry.

#include <cstddef>
#include <memory>

namespace mirt {

class HeldDescriptor;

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
  friend class HeldDescriptor;
  // Reads the descriptor `lender` holds, and hands it back at the end.
  explicit DirectoryReader(std::shared_ptr<HeldDescriptor> lender);

  int fd_;
  std::shared_ptr<HeldDescriptor> lender_;
  std::unique_ptr<char[]> buffer_;
  long filled_ = 0;
  long offset_ = 0;
};

// The descriptor of a directory held open, which its listings read instead
// of opening the directory again: from the start, after a rewind where one
// read it before. Lookups relative to it do not depend on its offset. One
// listing reads it at a time; another begun meanwhile, or one whose rewind
// the file system refuses, opens the directory anew for an offset of its own.
class HeldDescriptor : public std::enable_shared_from_this<HeldDescriptor> {
 public:
  // Takes ownership of the descriptor.
  explicit HeldDescriptor(int fd) : fd_(fd) {}
  ~HeldDescriptor();
  HeldDescriptor(const HeldDescriptor&) = delete;
  HeldDescriptor& operator=(const HeldDescriptor&) = delete;

  int fd() const { return fd_; }
  // The directory's entries from the start; null with errno set when it
  // cannot be opened anew.
  std::unique_ptr<DirectoryReader> list();

 private:
  friend class DirectoryReader;
  const int fd_;
  bool lent_ = false;
  bool moved_ = false;  // a listing read it: its offset is no longer the start
};

}  // namespace mirt
