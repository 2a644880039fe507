#include "platform/win32/text.h"

#include <windows.h>

#include "platform/win32/resolved_path.h"

namespace mirt::win32 {

namespace {

std::string narrow(std::wstring_view wide, UINT code_page) {
  if (wide.empty()) return {};
  const int size = static_cast<int>(wide.size());
  const int length = WideCharToMultiByte(code_page, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(code_page, 0, wide.data(), size, text.data(), length, nullptr, nullptr);
  return text;
}

// Below this length CreateDirectoryW still takes a plain path.
constexpr std::size_t kPlainLimit = MAX_PATH - 12;

}  // namespace

std::wstring widen(std::string_view utf8) {
  if (utf8.empty()) return {};
  const int size = static_cast<int>(utf8.size());
  const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), length);
  return wide;
}

std::string to_utf8(std::wstring_view wide) { return narrow(wide, CP_UTF8); }

std::string to_ansi(std::wstring_view wide) { return narrow(wide, CP_ACP); }

std::wstring folded(std::wstring_view name) {
  std::wstring upper(name);
  CharUpperBuffW(upper.data(), static_cast<DWORD>(upper.size()));
  return upper;
}

std::wstring file_path(std::wstring_view path) {
  std::wstring plain(path);
  if (plain.size() < kPlainLimit || plain.rfind(L"\\\\?\\", 0) == 0) return plain;
  const std::optional<std::wstring> full = absolute_path(plain);
  if (!full) return plain;  // the call that uses it reports the failure
  if (full->rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + full->substr(2);
  return L"\\\\?\\" + *full;
}

}  // namespace mirt::win32
