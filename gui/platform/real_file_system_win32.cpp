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
  if (h == INVALID_HANDLE_VALUE) return GetLastError();
  DWORD written = 0;
  const BOOL ok = WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  DWORD code = ok ? 0 : GetLastError();
  if (ok && written != bytes.size()) code = ERROR_DISK_FULL;
  CloseHandle(h);
  return code;
}

}  // namespace mirtgui
