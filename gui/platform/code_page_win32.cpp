/*
 * Checks whether a text survives a round trip between code pages. The text is widened from the
 * ANSI code page, narrowed to the console code page with best fit turned off, widened back, and
 * compared. Each conversion runs twice: once to size its buffer and once to fill it. A byte
 * invalid in either code page, a character the console page has no exact match for, or a text that
 * widens back differently all give false.
 */
#include "platform/code_page.h"

#include <windows.h>

namespace mirtgui {
namespace {

std::wstring widened(const std::string& text, unsigned code_page, bool& ok) {
  if (text.empty()) return std::wstring();
  const int n = MultiByteToWideChar(code_page, MB_ERR_INVALID_CHARS, text.data(),
                                    static_cast<int>(text.size()), nullptr, 0);
  if (n <= 0) {
    ok = false;
    return std::wstring();
  }
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(code_page, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                      wide.data(), n);
  return wide;
}

}  // namespace

bool round_trips_through(const std::string& text, unsigned ansi_cp, unsigned console_cp) {
  bool ok = true;
  const std::wstring wide = widened(text, ansi_cp, ok);
  // An empty text widens to empty with ok still true, so it counts as a round trip.
  if (!ok || wide.empty()) return ok;
  BOOL replaced = FALSE;
  const int n = WideCharToMultiByte(console_cp, WC_NO_BEST_FIT_CHARS, wide.data(),
                                    static_cast<int>(wide.size()), nullptr, 0, nullptr, &replaced);
  if (n <= 0 || replaced) return false;
  std::string narrow(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(console_cp, WC_NO_BEST_FIT_CHARS, wide.data(),
                      static_cast<int>(wide.size()), narrow.data(), n, nullptr, &replaced);
  return !replaced && widened(narrow, console_cp, ok) == wide && ok;
}

}  // namespace mirtgui
