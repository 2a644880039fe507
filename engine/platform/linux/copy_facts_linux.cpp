/*
 * Answers the copier's questions about a path on Linux: what an lstat shows of an entry, whether a
 * regular file can be opened for reading, whether a directory can take new entries, and whether
 * the device under a path keeps symbolic links. Each question stands alone; a failure is returned
 * as `system_error` text naming the call.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string>

#include "path/path.h"
#include "platform/copy_facts.h"
#include "platform/linux/source_medium.h"
#include "platform/linux/system_error.h"

namespace mirt {

namespace {

class LinuxCopyQuestions : public CopyQuestions {
 public:
  bool copy_facts(const char* path, CopyFacts* facts, std::string* err) override {
    struct stat st;
    *facts = CopyFacts{};
    // A missing entry, or a file in place of a directory along the path, is no error: the facts
    // stay default, with `exists` false.
    if (fstatat(AT_FDCWD, path, &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == ENOENT || errno == ENOTDIR) return true;
      *err = system_error("lstat", path, errno);
      return false;
    }
    facts->exists = true;
    facts->directory = S_ISDIR(st.st_mode);
    facts->link = S_ISLNK(st.st_mode);
    facts->size = S_ISREG(st.st_mode) ? static_cast<std::uint64_t>(st.st_size) : 0;
    // Nanoseconds since the epoch: 1600000000 s and 123456789 ns give 1600000000123456789.
    facts->modified = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return true;
  }

  // Only a regular file's contents are read by a copy: links are copied as
  // links and special files made anew. O_NONBLOCK keeps the open from waiting.
  bool readable_for_copy(const char* path, std::string* err) override {
    struct stat st;
    if (fstatat(AT_FDCWD, path, &st, AT_SYMLINK_NOFOLLOW) != 0) {
      *err = system_error("lstat", path, errno);
      return false;
    }
    if (!S_ISREG(st.st_mode)) return true;
    const int fd = open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
      *err = system_error("open", path, errno);
      return false;
    }
    close(fd);
    return true;
  }

  // The copier opens the directory and makes a temporary file in it.
  bool writable_directory(const char* dir, std::string* err) override {
    const int fd = open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
      *err = system_error("open", dir, errno);
      return false;
    }
    // Write and search on the directory itself, checked with the effective ids.
    const bool ok = faccessat(fd, ".", W_OK | X_OK, AT_EACCESS) == 0;
    // Saved because `close` may change errno.
    const int saved = errno;
    close(fd);
    if (!ok) *err = system_error("open", dir, saved);
    return ok;
  }

  bool holds_links(const char* dir) override {
    std::string at = dir;
    struct stat st;
    // Climbs to the nearest ancestor that exists: for /a/b/c where only /a exists, /a's device
    // answers. Any other stat error, or no parent left, answers true.
    while (stat(at.c_str(), &st) != 0) {
      if (errno != ENOENT && errno != ENOTDIR) return true;
      const std::string above = parent_of(at);
      if (above.empty() || above == at) return true;
      at = above;
    }
    return limits_of_device(st.st_dev, at.c_str()).links;
  }
};

}  // namespace

std::unique_ptr<CopyQuestions> make_copy_questions() { return std::make_unique<LinuxCopyQuestions>(); }

}  // namespace mirt
