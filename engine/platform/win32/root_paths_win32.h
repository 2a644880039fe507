#pragma once
// The path calls of the Windows services that no lock or link judgement
// applies to, shared by the checks a run makes of its roots and by the file
// services the walks use.

#include <windows.h>

#include <string>
#include <utility>

#include "platform/root_paths.h"

namespace mirt::win32 {

// Closes the handle it owns.
class Handle {
 public:
  explicit Handle(HANDLE handle) : handle_(handle) {}
  ~Handle() {
    if (open()) CloseHandle(handle_);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  bool open() const { return handle_ != INVALID_HANDLE_VALUE; }
  HANDLE get() const { return handle_; }
  HANDLE release() { return std::exchange(handle_, INVALID_HANDLE_VALUE); }

 private:
  HANDLE handle_;
};

// Only these mean "not there" for a destination path; a share that went away
// or a drive that is not ready must never be taken for absence.
inline bool is_absent(DWORD code) { return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND; }

// Creates one directory; an existing one is no error.
bool make_directory_at(const char* path, std::string* err);

// Opens `path` only to ask what it is, sharing everything with everyone;
// INVALID_HANDLE_VALUE when it cannot be opened.
HANDLE open_for_identity(const std::wstring& path);

DirectoryId identity_of(const BY_HANDLE_FILE_INFORMATION& info);

// Opens `path` as a source directory is held, *identity filled;
// INVALID_HANDLE_VALUE with *err when it cannot be opened and listed as a
// directory.
HANDLE open_source_directory(const std::string& path, BY_HANDLE_FILE_INFORMATION* identity, std::string* err);

}  // namespace mirt::win32
