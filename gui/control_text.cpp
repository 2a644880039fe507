/*
 * Reads and writes a control's window text as ANSI strings, sizing the read buffer from the length
 * the control reports.
 */
#include "control_text.h"

namespace mirtgui {

std::string text_of(HWND control) {
  const int length = GetWindowTextLengthA(control);
  std::string text(static_cast<std::size_t>(length) + 1, '\0');
  const int n = GetWindowTextA(control, text.data(), length + 1);
  // Keeps only the characters copied, dropping the terminator's byte; a failed or empty read
  // leaves an empty string.
  text.resize(static_cast<std::size_t>(n > 0 ? n : 0));
  return text;
}

void set_text_of(HWND control, const std::string& text) { SetWindowTextA(control, text.c_str()); }

}  // namespace mirtgui
