#include "platform/win32/text.h"

#include <windows.h>

#include "platform/win32/resolved_path.h"

namespace mirt::win32 {

namespace {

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

std::string to_code_page(std::wstring_view wide, unsigned code_page) {
  if (wide.empty()) return {};
  const int size = static_cast<int>(wide.size());
  // No best fit: a log that shows an A with a tilde as a plain A names another
  // file. UTF-8 and a few other code pages take no flags.
  DWORD flags = code_page == CP_UTF8 ? 0 : WC_NO_BEST_FIT_CHARS;
  int length = WideCharToMultiByte(code_page, flags, wide.data(), size, nullptr, 0, nullptr, nullptr);
  if (length == 0 && flags != 0) {
    flags = 0;
    length = WideCharToMultiByte(code_page, flags, wide.data(), size, nullptr, 0, nullptr, nullptr);
  }
  std::string text(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(code_page, flags, wide.data(), size, text.data(), length, nullptr, nullptr);
  return text;
}

std::string to_utf8(std::wstring_view wide) { return to_code_page(wide, CP_UTF8); }

unsigned output_code_page() {
  const UINT console = GetConsoleOutputCP();
  return console != 0 ? console : GetACP();
}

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
