#include "platform/posix/look_ahead.h"

#include <dirent.h>
#include <fcntl.h>

#include "platform/posix/directory_reader.h"
#include "walk/path_buffer.h"

namespace mirt {

namespace {

constexpr std::size_t kSlots = 512;
// A thread that finds the queue empty (or full) sleeps until this many
// entries wait (or are free), so that the two do not wake each other for
// every entry.
constexpr std::size_t kBatch = 64;

}  // namespace

LookAhead::LookAhead(bool trust_bits) : access_(trust_bits), ring_(kSlots) {}

LookAhead::~LookAhead() { stop(); }

void LookAhead::start(const char* source, const char* destination) {
  stop();
  taken_ = put_ = 0;
  finished_ = stopped_ = false;
  active_ = true;
  thread_ = std::thread([this, s = std::string(source), d = std::string(destination)]() mutable {
    walk(s, d);
    std::lock_guard<std::mutex> hold(lock_);
    finished_ = true;
    changed_.notify_all();
  });
}

void LookAhead::stop() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    stopped_ = true;
    changed_.notify_all();
  }
  if (thread_.joinable()) thread_.join();
  active_ = false;
}

bool LookAhead::take(std::string_view path, Seen* seen) {
  if (!active_) return false;
  std::unique_lock<std::mutex> hold(lock_);
  if (put_ == taken_) {
    taker_waits_ = true;
    changed_.wait(hold, [&] { return put_ - taken_ >= kBatch || finished_; });
    taker_waits_ = false;
  }
  Slot& next = ring_[taken_ % kSlots];
  if (put_ == taken_ || next.path != path) {
    active_ = false;
    stopped_ = true;
    changed_.notify_all();
    return false;
  }
  *seen = next.seen;
  ++taken_;
  if (putter_waits_ && put_ - taken_ <= kSlots - kBatch) changed_.notify_all();
  return true;
}

// Queues what the destination holds at one path; false when the walk has
// stopped taking.
bool LookAhead::put(const std::string& destination, bool want_access, bool* descend) {
  Seen seen{};
  seen.error = fstatat(AT_FDCWD, destination.c_str(), &seen.st, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : errno;
  seen.readable = seen.error != 0 || !want_access || access_.readable(destination.c_str(), seen.st);
  // The walk goes into a directory whose name the destination holds as
  // anything but a link, a file included.
  *descend = seen.error == 0 && !S_ISLNK(seen.st.st_mode);
  std::unique_lock<std::mutex> hold(lock_);
  if (put_ - taken_ == kSlots) {
    putter_waits_ = true;
    changed_.wait(hold, [&] { return put_ - taken_ <= kSlots - kBatch || stopped_; });
    putter_waits_ = false;
  }
  if (stopped_) return false;
  Slot& slot = ring_[put_ % kSlots];
  slot.path = destination;
  slot.seen = seen;
  ++put_;
  if (taker_waits_ && put_ - taken_ >= kBatch) changed_.notify_all();
  return true;
}

// The update walk's order: listing order, "." and ".." skipped, names that
// would not fit the walk's buffers skipped, directories entered in place.
// False once the walk's thread has stopped taking.
bool LookAhead::walk(std::string& source, std::string& destination) {
  const int fd = open(source.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return true;
  DirectoryReader reader(fd);
  DirectoryReader::Entry entry{};
  while (reader.next(&entry) > 0) {
    const std::string_view name = entry.name;
    if (name == "." || name == "..") continue;
    if (source.size() + 1 + name.size() >= PathBuffer::kCapacity ||
        destination.size() + 1 + name.size() >= PathBuffer::kCapacity)
      continue;
    bool is_directory = entry.type == DT_DIR;
    if (entry.type == DT_UNKNOWN) {
      struct stat st;
      is_directory = fstatat(fd, entry.name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
    }
    const std::size_t source_length = source.size(), destination_length = destination.size();
    source.append("/").append(name);
    destination.append("/").append(name);
    bool descend = false;
    if (!put(destination, !is_directory, &descend)) return false;
    if (is_directory && descend && !walk(source, destination)) return false;
    source.resize(source_length);
    destination.resize(destination_length);
  }
  return true;
}

}  // namespace mirt
