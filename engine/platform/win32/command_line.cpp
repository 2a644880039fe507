#include "platform/win32/command_line.h"

namespace mirt::win32 {

namespace {

bool needs_quotes(std::wstring_view arg) { return arg.empty() || arg.find_first_of(L" \t\"") != std::wstring_view::npos; }

void append_quoted(std::wstring& line, std::wstring_view arg) {
  const std::size_t body_end = arg.find_last_not_of(L'\\') + 1;  // 0 when all backslashes
  line += L'"';
  std::size_t backslashes = 0;
  for (wchar_t c : arg.substr(0, body_end)) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes count only before a quote: there each must be doubled.
    line.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
    backslashes = 0;
    line += c;
  }
  line += L'"';
  line.append(arg.size() - body_end, L'\\');
}

}  // namespace

std::wstring command_line(const std::vector<std::wstring>& args) {
  std::wstring line;
  for (const std::wstring& arg : args) {
    if (!line.empty()) line += L' ';
    if (needs_quotes(arg))
      append_quoted(line, arg);
    else
      line += arg;
  }
  return line;
}

}  // namespace mirt::win32
