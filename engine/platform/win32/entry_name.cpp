/*
 * Judges one listed name at a time: unusable_name tries reserved characters first, then a trailing
 * dot or space, then device words, and returns the first reason that applies, or null. "." and
 * ".." pass before any check, so they are never refused for their trailing dot.
 */
#include "platform/win32/entry_name.h"

#include <array>
#include <cwctype>

namespace mirt::win32 {

namespace {

// Control characters below 32 count as reserved too, so a name holding a newline or tab is
// refused.
bool is_reserved_character(wchar_t c) { return c < 32 || std::wstring_view(L"<>:\"/\\|?*").find(c) != std::wstring_view::npos; }

// The device names are matched on the text before the first dot, with
// trailing spaces dropped, in any letter case: "nul", "Con.txt", "AUX .c".
bool is_device_name(std::wstring_view name) {
  std::wstring_view base = name.substr(0, name.find(L'.'));
  while (!base.empty() && base.back() == L' ') base.remove_suffix(1);
  // Only three- or four-letter bases can be devices. COM and LPT need a digit 1 to 9, so "COM0"
  // and "LPT10" pass.
  if (base.size() != 3 && base.size() != 4) return false;
  wchar_t upper[4] = {};
  for (std::size_t i = 0; i < base.size(); ++i) upper[i] = static_cast<wchar_t>(std::towupper(base[i]));
  const std::wstring_view word(upper, base.size());
  constexpr std::array<std::wstring_view, 4> kDevices = {L"CON", L"PRN", L"AUX", L"NUL"};
  for (std::wstring_view device : kDevices)
    if (word == device) return true;
  const bool numbered = word.size() == 4 && upper[3] >= L'1' && upper[3] <= L'9';
  return numbered && (word.substr(0, 3) == L"COM" || word.substr(0, 3) == L"LPT");
}

}  // namespace

const char* unusable_name(std::wstring_view name) {
  if (name == L"." || name == L"..") return nullptr;
  for (wchar_t c : name)
    if (is_reserved_character(c)) return "the name holds a character that Windows paths reserve";
  if (!name.empty() && (name.back() == L'.' || name.back() == L' '))
    return "the name ends with a dot or a space, which Windows paths drop";
  if (is_device_name(name)) return "the name is a device to Windows paths";
  return nullptr;
}

}  // namespace mirt::win32
