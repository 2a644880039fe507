#pragma once
// The window shows and keeps its texts in the system's ANSI code page;
// backup.bat's log is UTF-8. window_code_page_win32.cpp converts; on the
// POSIX systems of the unit tests narrow texts are UTF-8 already.

#include <string>
#include <string_view>

namespace mirtgui {

// `utf8` in the window's code page. On Windows what that lacks becomes '?'
// (never a look-alike letter, which would name another file), and so does a
// byte sequence that is no UTF-8.
std::string from_utf8(std::string_view utf8);

}  // namespace mirtgui
