#include "platform/posix/directory_reader.h"

#include <dirent.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace mirt {

namespace {

constexpr std::size_t kBufferSize = 64 * 1024;

// The kernel's record layout for getdents64.
struct KernelDirent {
  unsigned long long ino;
  long long off;
  unsigned short reclen;
  unsigned char type;
  char name[1];
};

}  // namespace

DirectoryReader::DirectoryReader(int fd) : fd_(fd), buffer_(new char[kBufferSize]) {}

DirectoryReader::~DirectoryReader() { close(fd_); }

int DirectoryReader::next(Entry* entry) {
  if (offset_ >= filled_) {
    filled_ = syscall(SYS_getdents64, fd_, buffer_.get(), kBufferSize);
    offset_ = 0;
    if (filled_ <= 0) return filled_ == 0 ? 0 : -1;
  }
  const auto* record = reinterpret_cast<const KernelDirent*>(buffer_.get() + offset_);
  offset_ += record->reclen;
  entry->name = record->name;
  entry->type = record->type;
  return 1;
}

}  // namespace mirt
