/*
 * Implements RealFileSystem on POSIX calls, mapping errno values to the Windows error numbers the
 * Win32 version returns, so the same tests hold on both. file_size and read_from let a caller read
 * a file from an offset while another process still writes to it.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/real_file_system.h"

namespace mirtgui {

bool RealFileSystem::file_exists(const std::string& path) {
  struct stat st {};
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

namespace {

// The Windows numbers of the common failures, so both platforms answer alike.
unsigned windows_code(int error) {
  // Unlisted errno values land at 1000 or above, clear of the listed numbers; errno 20, for
  // example, gives 1020.
  switch (error) {
    case ENOENT: return 3;            // ERROR_PATH_NOT_FOUND
    case EACCES: case EPERM: case EISDIR: case EROFS: return 5;  // ERROR_ACCESS_DENIED
    case ENOSPC: return 112;          // ERROR_DISK_FULL
    default: return 1000u + static_cast<unsigned>(error);
  }
}

}  // namespace

unsigned RealFileSystem::write_file(const std::string& path, const std::string& bytes) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (fd < 0) return windows_code(errno);
  const ssize_t n = write(fd, bytes.data(), bytes.size());
  const int code = errno;
  close(fd);
  if (n < 0) return windows_code(code);
  // write stored fewer bytes than asked without failing; this is reported as 112, the disk-full
  // number.
  if (static_cast<std::size_t>(n) != bytes.size()) return 112;
  return 0;
}

std::optional<std::uint64_t> RealFileSystem::file_size(const std::string& path) {
  struct stat st {};
  // A directory gives nullopt, the same as a missing path.
  if (stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return std::nullopt;
  return static_cast<std::uint64_t>(st.st_size);
}

std::string RealFileSystem::read_from(const std::string& path, std::uint64_t offset) {
  const int fd = open(path.c_str(), O_RDONLY);
  // A file that cannot be opened reads as empty, the same as a file with no new bytes.
  if (fd < 0) return std::string();
  std::string bytes;
  char buffer[65536];
  ssize_t n = 0;
  // pread at offset plus the bytes already read moves forward without using the file position. The
  // loop ends at end of file (0) or on error (-1), keeping what was read. Reading from offset 15
  // of a 15-byte file gives "".
  while ((n = pread(fd, buffer, sizeof buffer, static_cast<off_t>(offset + bytes.size()))) > 0) {
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  close(fd);
  return bytes;
}

}  // namespace mirtgui
