/*
 * Implements RealFileSystem on the ANSI Win32 file calls. write_file reports a failure as
 * "Call(path): reason", where reason is the system's message text for the error code.
 */
#include <windows.h>

#include <cstdio>

#include "platform/real_file_system.h"

namespace mirtgui {
namespace {

// Formats a Win32 error code as the system's message with trailing newlines, carriage returns and
// spaces trimmed. When the system has no message for the code, it gives "error N".
std::string system_error_text(DWORD code) {
  char buffer[512] = {};
  DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                           code, 0, buffer, sizeof buffer, nullptr);
  // n counts the characters written without the terminator, so buffer[n - 1] is the last one; each
  // trim moves the terminator back by one.
  while (n > 0 && (buffer[n - 1] == '\n' || buffer[n - 1] == '\r' || buffer[n - 1] == ' ')) {
    buffer[--n] = '\0';
  }
  if (n == 0) std::snprintf(buffer, sizeof buffer, "error %lu", static_cast<unsigned long>(code));
  return buffer;
}

}  // namespace

bool RealFileSystem::file_exists(const std::string& path) {
  const DWORD a = GetFileAttributesA(path.c_str());
  // INVALID_FILE_ATTRIBUTES covers a missing path and any other failure to read the attributes;
  // both give false.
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

std::optional<std::string> RealFileSystem::write_file(const std::string& path,
                                                      const std::string& bytes) {
  // CREATE_ALWAYS truncates an existing file; other handles may read it while it is being written.
  HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    return "CreateFile(" + path + "): " + system_error_text(GetLastError());
  }
  DWORD written = 0;
  const BOOL ok = WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  // The error code is taken before CloseHandle, which may change it.
  const DWORD code = GetLastError();
  CloseHandle(h);
  if (!ok || written != bytes.size()) return "WriteFile(" + path + "): " + system_error_text(code);
  return std::nullopt;
}

}  // namespace mirtgui
