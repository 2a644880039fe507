/*
 * Implements RealFileSystem on POSIX calls: existence checks through stat and a one-level mkdir.
 * Deletion refuses directories and files without owner write permission. Whole-buffer writes
 * report their failures as text built from strerror.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/real_file_system.h"

namespace mirtgui {

bool RealFileSystem::file_exists(const std::string& path) {
  struct stat st {};
  // stat follows symbolic links, so a link to a directory counts as a directory, not a file.
  return stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool RealFileSystem::directory_exists(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool RealFileSystem::create_directory(const std::string& path) {
  return mkdir(path.c_str(), 0777) == 0;
}

bool RealFileSystem::delete_file(const std::string& path) {
  struct stat st {};
  // unlink() would refuse a directory anyway; a read-only file is refused
  // here the way Windows' DeleteFile refuses it.
  if (lstat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode) || (st.st_mode & S_IWUSR) == 0) {
    return false;
  }
  return unlink(path.c_str()) == 0;
}

std::optional<std::string> RealFileSystem::write_file(const std::string& path,
                                                      const std::string& bytes) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (fd < 0) return "open(" + path + "): " + std::strerror(errno);
  const ssize_t n = write(fd, bytes.data(), bytes.size());
  // errno is saved before close(), which may set it again.
  const int code = errno;
  close(fd);
  // A write that stores fewer bytes than asked also counts as a failure.
  if (n < 0 || static_cast<std::size_t>(n) != bytes.size()) {
    return "write(" + path + "): " + std::strerror(code);
  }
  // nullopt means the write succeeded; any string is the error message.
  return std::nullopt;
}

}  // namespace mirtgui
