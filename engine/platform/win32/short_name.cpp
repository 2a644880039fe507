#include "platform/win32/short_name.h"

#include <windows.h>

#include "platform/win32/text.h"

namespace mirt::win32 {

namespace {

// Generated short names are at most eight characters, a dot and three, and
// always hold a '~': only such a name needs the extra lookup.
bool may_be_generated_short_name(std::wstring_view name) {
  const std::size_t dot = name.find(L'.');
  const std::wstring_view base = name.substr(0, dot);
  const std::wstring_view extension = dot == std::wstring_view::npos ? std::wstring_view() : name.substr(dot + 1);
  return name.find(L'~') != std::wstring_view::npos && !base.empty() && base.size() <= 8 && extension.size() <= 3 &&
         extension.find(L'.') == std::wstring_view::npos;
}

}  // namespace

std::wstring short_name_owner(const std::wstring& path) {
  const std::size_t slash = path.find_last_of(L"\\/");
  const std::wstring_view name = std::wstring_view(path).substr(slash == std::wstring::npos ? 0 : slash + 1);
  if (!may_be_generated_short_name(name) || name.find_first_of(L"*?") != std::wstring_view::npos) return {};
  WIN32_FIND_DATAW found;
  const HANDLE find = FindFirstFileExW(file_path(path).c_str(), FindExInfoBasic, &found, FindExSearchNameMatch,
                                       nullptr, 0);
  if (find == INVALID_HANDLE_VALUE) return {};
  FindClose(find);
  const bool own = CompareStringOrdinal(found.cFileName, -1, name.data(), static_cast<int>(name.size()), TRUE) ==
                   CSTR_EQUAL;
  return own ? std::wstring() : std::wstring(found.cFileName);
}

}  // namespace mirt::win32
