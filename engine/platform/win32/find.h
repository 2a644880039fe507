#pragma once
// Opening a directory listing with find-first. Kept apart because "nothing
// listed" has two causes the callers must tell apart: an empty drive root,
// which is a listing without entries, and a directory that is not there.

#include <windows.h>

#include <string>

namespace mirt::win32 {

enum class FindStart { entry, empty, failed };

// Lists every entry of dir, hidden and system ones included. On entry the
// first one is in *data and *handle is open; on failed, *code holds the error.
FindStart find_first(const std::wstring& dir, WIN32_FIND_DATAW* data, HANDLE* handle, DWORD* code);

inline bool is_dot_name(const wchar_t* name) {
  return name[0] == L'.' && (name[1] == L'\0' || (name[1] == L'.' && name[2] == L'\0'));
}

// A reparse point (junction, symbolic link) is a link, whatever it points to.
inline bool is_link(DWORD attributes) { return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0; }
inline bool is_real_directory(DWORD attributes) {
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 && !is_link(attributes);
}

}  // namespace mirt::win32
