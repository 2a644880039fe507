/*
 * Implements RealFileSystem on ANSI Win32 calls. Attribute checks tell files from directories, and
 * write_file returns the Win32 error code, or 0 on success. file_size and read_from let a caller
 * read a file from an offset while another process still writes to it.
 */
#include <windows.h>

#include "platform/real_file_system.h"

namespace mirtgui {

bool RealFileSystem::file_exists(const std::string& path) {
  const DWORD a = GetFileAttributesA(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool RealFileSystem::directory_exists(const std::string& path) {
  const DWORD a = GetFileAttributesA(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool RealFileSystem::create_directory(const std::string& path) {
  return CreateDirectoryA(path.c_str(), nullptr) != 0;
}

bool RealFileSystem::delete_file(const std::string& path) {
  return DeleteFileA(path.c_str()) != 0;
}

unsigned RealFileSystem::write_file(const std::string& path, const std::string& bytes) {
  HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  // The error code itself is the result, so 0 stands for success.
  if (h == INVALID_HANDLE_VALUE) return GetLastError();
  DWORD written = 0;
  const BOOL ok = WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  // GetLastError is read before CloseHandle can change it. A write that succeeds but stores fewer
  // bytes reports ERROR_DISK_FULL.
  DWORD code = ok ? 0 : GetLastError();
  if (ok && written != bytes.size()) code = ERROR_DISK_FULL;
  CloseHandle(h);
  return code;
}

std::optional<std::uint64_t> RealFileSystem::file_size(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data = {};
  if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data) ||
      (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return std::nullopt;
  }
  // The size comes in two 32-bit halves: high 1 and low 5 give 4294967301.
  return (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

std::string RealFileSystem::read_from(const std::string& path, std::uint64_t offset) {
  // The script's interpreter has the log open for writing.
  HANDLE h = CreateFileA(path.c_str(), GENERIC_READ,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  // A file that cannot be opened reads as empty, the same as a file with no new bytes.
  if (h == INVALID_HANDLE_VALUE) return std::string();
  LARGE_INTEGER at;
  at.QuadPart = static_cast<LONGLONG>(offset);
  std::string bytes;
  // A failed seek leaves the result empty. A seek to or past the end succeeds, but the first
  // ReadFile returns 0 bytes, so the result is empty too.
  if (SetFilePointerEx(h, at, nullptr, FILE_BEGIN)) {
    char buffer[65536];
    DWORD n = 0;
    while (ReadFile(h, buffer, sizeof buffer, &n, nullptr) && n > 0) bytes.append(buffer, n);
  }
  CloseHandle(h);
  return bytes;
}

}  // namespace mirtgui
