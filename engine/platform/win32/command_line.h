#pragma once

#include <string>
#include <vector>

namespace mirt::win32 {

// One command line for CreateProcessW that reads back as the same arguments
// whichever way the child splits it: by the usual rules (CommandLineToArgvW,
// the C runtime), where a backslash before a quote escapes it, or by a
// plainer parser that only pairs quotes, as a program may do with its own
// command line. An argument is quoted only when it must be (a space, a tab,
// a quote, or empty), so switches go bare; the backslashes that end a quoted
// argument are written after its closing quote, where both readings keep
// them as they are.
std::wstring command_line(const std::vector<std::wstring>& args);

}  // namespace mirt::win32
