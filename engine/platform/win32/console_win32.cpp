// Messages go out in the ANSI code page, as Windows programs' logs are read;
// the C runtime's text-mode streams turn each line feed into CR LF.

#include <cstdio>

#include "platform/console.h"
#include "platform/win32/text.h"

namespace mirt {

namespace {

void write(std::string_view utf8, std::FILE* stream) {
  const std::string text = win32::to_ansi(win32::widen(utf8));
  std::fwrite(text.data(), 1, text.size(), stream);
}

}  // namespace

void write_stdout(std::string_view text) { write(text, stdout); }

void write_stderr(std::string_view text) {
  std::fflush(stdout);
  write(text, stderr);
}

void flush_stdout() { std::fflush(stdout); }

}  // namespace mirt
