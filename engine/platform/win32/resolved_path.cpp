#include "platform/win32/resolved_path.h"

#include "platform/win32/text.h"

namespace mirt::win32 {

namespace {

// Without the \\?\ prefix, in the form paths are written in.
std::wstring plain_form(const std::wstring& path) {
  // "\\?\UNC\server\share" becomes "\\server\share": the 8-character prefix is swapped for two
  // backslashes.
  if (path.rfind(L"\\\\?\\UNC\\", 0) == 0) return L"\\\\" + path.substr(8);
  if (path.rfind(L"\\\\?\\", 0) == 0) return path.substr(4);
  return path;
}

}  // namespace

std::wstring final_path(HANDLE handle) {
  // 32768 wide characters hold the longest path the system accepts; a failed call, or a result
  // that fills the buffer, returns an empty string.
  wchar_t buffer[32768];
  const DWORD length = GetFinalPathNameByHandleW(handle, buffer, sizeof buffer / sizeof buffer[0],
                                                 FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  if (length == 0 || length >= sizeof buffer / sizeof buffer[0]) return {};
  return plain_form(std::wstring(buffer, length));
}

std::optional<std::wstring> absolute_path(const std::wstring& path) {
  // The zero-size call returns the length needed with the terminator; the second call returns the
  // length without it, and the resize trims the terminator.
  const DWORD needed = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (needed == 0) return std::nullopt;
  std::wstring full(needed, L'\0');
  full.resize(GetFullPathNameW(path.c_str(), needed, full.data(), nullptr));
  return full;
}

std::wstring resolved_path(HANDLE handle, const std::wstring& path) {
  std::wstring resolved = final_path(handle);
  if (!resolved.empty()) return resolved;
  const std::optional<std::wstring> absolute = absolute_path(file_path(path));
  if (!absolute) return {};
  std::wstring full = plain_form(*absolute);
  // A directory's path names it without a closing backslash, as final_path does.
  while (full.size() > 3 && full.back() == L'\\') full.pop_back();
  return full;
}

namespace {

// A case-insensitive ordinal prefix match that must end at a separator: "C:\a" holds "C:\a\b" but
// not "C:\ab"; an empty outer holds nothing.
bool inside_or_same(const std::wstring& outer, const std::wstring& inner) {
  if (outer.empty() || inner.size() < outer.size()) return false;
  if (CompareStringOrdinal(outer.data(), static_cast<int>(outer.size()), inner.data(),
                           static_cast<int>(outer.size()), TRUE) != CSTR_EQUAL)
    return false;
  return inner.size() == outer.size() || outer.back() == L'\\' || inner[outer.size()] == L'\\';
}

}  // namespace

bool overlap(const std::wstring& a, const std::wstring& b) { return inside_or_same(a, b) || inside_or_same(b, a); }

}  // namespace mirt::win32
