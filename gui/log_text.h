#pragma once
// The encoding of a run's log. backup.bat's log is UTF-8 and starts with a
// byte-order mark, which the engine writes into an empty log when its
// console is UTF-8 and without which Windows' viewers read the ANSI code
// page. A log without the mark (a launcher of the user's own, an engine
// without a console) is taken to be in the window's own code page.

#include <string>
#include <string_view>

namespace mirtgui {

inline constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";

// `log` in the window's code page, without its mark.
std::string log_in_window_code_page(std::string_view log);

}  // namespace mirtgui
