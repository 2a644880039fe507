#pragma once

#include <string_view>
#include <vector>
#include <string>

namespace mirt::win32 {

// One command line for CreateProcessW whose every argument reaches the child
// exactly as given when the child splits it by the usual rules
// (CommandLineToArgvW, the C runtime): each is quoted, a quote inside is
// escaped, and backslashes before a quote, the closing one included, are
// doubled, so a path that ends with a backslash keeps it.
std::wstring command_line(const std::vector<std::wstring>& args);

}  // namespace mirt::win32
