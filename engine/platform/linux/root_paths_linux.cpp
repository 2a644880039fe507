#include "platform/linux/root_paths_linux.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "path/path.h"
#include "platform/linux/destination_medium.h"
#include "platform/linux/system_error.h"

namespace mirt {

namespace {

// O_NONBLOCK: a FIFO put where a directory was must not stall the run; the
// O_DIRECTORY check refuses it in any case.
constexpr int kSourceDirectoryFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK;

EntryKind kind_of(mode_t mode) {
  if (S_ISDIR(mode)) return EntryKind::directory;
  if (S_ISLNK(mode)) return EntryKind::link;
  return EntryKind::file;
}

}  // namespace

int open_source_directory(int dir, const char* name, const std::string& path, std::string* err) {
  const int fd = openat(dir, name, kSourceDirectoryFlags);
  if (fd < 0) *err = system_error("open", path, errno);
  return fd;
}

EntryKind lookup_result(int found, const struct stat& st, const std::string& path, std::string* err) {
  if (found == 0) return kind_of(st.st_mode);
  if (errno == ENOENT) return EntryKind::missing;
  *err = system_error("lstat", path, errno);
  return EntryKind::failed;
}

bool LinuxRootPaths::opens_as_source(const char* dir, std::string* err) {
  const int fd = open_source_directory(AT_FDCWD, dir, dir, err);
  if (fd >= 0) close(fd);
  return fd >= 0;
}

EntryKind LinuxRootPaths::lookup(const char* path, std::string* err) {
  struct stat st;
  const int found = fstatat(AT_FDCWD, path, &st, AT_SYMLINK_NOFOLLOW);
  if (found != 0 && errno == ENOTDIR) return EntryKind::missing;  // a file on the way: nothing below it
  return lookup_result(found, st, path, err);
}

bool LinuxRootPaths::make_directory(const char* path, std::string* err) {
  if (mkdir(path, 0777) == 0 || errno == EEXIST) return true;
  *err = name_error("mkdir", path, errno);
  return false;
}

bool LinuxRootPaths::ancestry(const char* path, std::vector<DirectoryId>* chain, bool* exists, std::string* err) {
  chain->clear();
  std::string at = path;
  *exists = true;
  // O_PATH: a directory that may not be read still has an identity.
  int fd;
  while ((fd = open(at.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)) < 0 && errno == ENOENT) {
    *exists = false;
    std::string parent = parent_of(at);
    if (parent.empty() || parent == at) {  // nothing above to try
      errno = ENOENT;
      break;
    }
    at = std::move(parent);
  }
  if (fd < 0) {
    *err = system_error("open", at, errno);
    return false;
  }
  // Up through "..", which crosses mount points as the kernel's own walk
  // does, until a directory is its own parent.
  for (;;) {
    struct stat st;
    if (fstat(fd, &st) != 0) {
      *err = system_error("fstat", at, errno);
      close(fd);
      return false;
    }
    const DirectoryId id{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
    if (!chain->empty() && chain->back() == id) break;
    chain->push_back(id);
    const int parent = openat(fd, "..", O_PATH | O_DIRECTORY | O_CLOEXEC);
    const int saved = errno;
    close(fd);
    if (parent < 0) {
      *err = system_error("open", at + "/..", saved);
      return false;
    }
    fd = parent;
    at += "/..";
  }
  close(fd);
  return true;
}

std::unique_ptr<RootPaths> make_root_paths() { return std::make_unique<LinuxRootPaths>(); }

}  // namespace mirt
