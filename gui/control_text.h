#pragma once
// The texts of the window's controls, in the ANSI code page. Windows only.

#include <windows.h>

#include <string>

namespace mirtgui {

// The whole text of `control`, however long.
std::string text_of(HWND control);
void set_text_of(HWND control, const std::string& text);

}  // namespace mirtgui
