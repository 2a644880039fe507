// The arguments are taken from the wide command line and converted once, so
// a name outside the ANSI code page arrives intact instead of as '?'.

#include <windows.h>
#include <shellapi.h>

#include "platform/arguments.h"
#include "platform/win32/text.h"

namespace mirt {

std::vector<std::string> command_line_arguments(int argc, char** argv) {
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (!wide) return {argv, argv + argc};  // only when memory runs out
  std::vector<std::string> args;
  for (int i = 0; i < count; ++i) args.push_back(win32::to_utf8(wide[i]));
  LocalFree(wide);
  return args;
}

}  // namespace mirt
