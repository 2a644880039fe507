/*
 * Starts a listing of every entry of dir through find-first on dir followed by "\*". A "file not
 * found" answer counts as an empty listing only when dir itself is a directory; any other failure
 * returns failed and leaves the error code for the caller.
 */
#include "platform/win32/find.h"

#include "platform/win32/text.h"

namespace mirt::win32 {

FindStart find_first(const std::wstring& dir, WIN32_FIND_DATAW* data, HANDLE* handle, DWORD* code) {
  std::wstring pattern = dir;
  // A backslash is added only when dir lacks a closing separator, so "C:\" gives "C:\*" and an
  // empty dir gives "*".
  if (!pattern.empty() && pattern.back() != L'\\' && pattern.back() != L'/') pattern += L'\\';
  pattern += L'*';
  *handle = FindFirstFileExW(file_path(pattern).c_str(), FindExInfoBasic, data, FindExSearchNameMatch, nullptr,
                             FIND_FIRST_EX_LARGE_FETCH);
  if (*handle != INVALID_HANDLE_VALUE) return FindStart::entry;
  *code = GetLastError();
  if (*code == ERROR_FILE_NOT_FOUND) {
    const DWORD attributes = GetFileAttributesW(file_path(dir).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) return FindStart::empty;
  }
  return FindStart::failed;
}

}  // namespace mirt::win32
