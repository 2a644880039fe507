#pragma once
// The two ways a Windows program may split its own command line: by the
// usual rules, where backslashes before a quote escape it, and by a plainer
// parser that only pairs quotes and takes every backslash as it is. xcopy
// splits its command line itself, and which of the two it follows is not
// documented, so what the engine passes must read the same under both.

#include <windows.h>
#include <shellapi.h>

#include <string>
#include <vector>

namespace mirt::test {

inline std::vector<std::wstring> split_escaping(const std::wstring& line) {
  int count = 0;
  wchar_t** args = CommandLineToArgvW(line.c_str(), &count);
  std::vector<std::wstring> result(args, args + count);
  LocalFree(args);
  return result;
}

inline std::vector<std::wstring> split_plain(const std::wstring& line) {
  std::vector<std::wstring> args;
  std::wstring arg;
  bool quoted = false, started = false;
  for (wchar_t c : line) {
    if (c == L'"') {
      quoted = !quoted;
      started = true;
    } else if ((c == L' ' || c == L'\t') && !quoted) {
      if (started) args.push_back(arg);
      arg.clear();
      started = false;
    } else {
      arg += c;
      started = true;
    }
  }
  if (started) args.push_back(arg);
  return args;
}

}  // namespace mirt::test
