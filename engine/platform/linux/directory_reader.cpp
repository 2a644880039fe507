#include "platform/linux/directory_reader.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <utility>
#include <vector>

namespace mirt {

namespace {

constexpr std::size_t kBufferSize = 64 * 1024;

// Buffers of listings that ended, kept for the next ones on the same
// thread: freed, each would hand the heap's top back to the system, and the
// next listing would fault it in again, a fifth of a run where nothing
// changed. A walk holds one listing per level of depth.
constexpr std::size_t kSpareBuffers = 16;
thread_local std::vector<std::unique_ptr<char[]>> spare_buffers;

std::unique_ptr<char[]> take_buffer() {
  if (spare_buffers.empty()) return std::unique_ptr<char[]>(new char[kBufferSize]);
  std::unique_ptr<char[]> buffer = std::move(spare_buffers.back());
  spare_buffers.pop_back();
  return buffer;
}

// The kernel's record layout for getdents64.
struct KernelDirent {
  unsigned long long ino;
  long long off;
  unsigned short reclen;
  unsigned char type;
  char name[1];
};

}  // namespace

DirectoryReader::DirectoryReader(int fd) : fd_(fd), buffer_(take_buffer()) {}

DirectoryReader::DirectoryReader(std::shared_ptr<HeldDescriptor> lender)
    : fd_(lender->fd()), lender_(std::move(lender)), buffer_(take_buffer()) {}

DirectoryReader::~DirectoryReader() {
  if (lender_)
    lender_->lent_ = false;
  else
    close(fd_);
  if (spare_buffers.size() < kSpareBuffers) spare_buffers.push_back(std::move(buffer_));
}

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

HeldDescriptor::~HeldDescriptor() { close(fd_); }

std::unique_ptr<DirectoryReader> HeldDescriptor::list() {
  if (!lent_ && (!moved_ || lseek(fd_, 0, SEEK_SET) == 0)) {
    lent_ = moved_ = true;
    return std::unique_ptr<DirectoryReader>(new DirectoryReader(shared_from_this()));
  }
  const int fd = openat(fd_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  return std::make_unique<DirectoryReader>(fd);
}

}  // namespace mirt
